// What the peer's agent says, over its own connection to this system, of a
// connection it accepted from this system: the source and destination
// address and port of that connection (addresses IPv4, network order). A
// connection is named by all four: this system's connections of two paths
// may leave from one port for the same port at two addresses. The peer's connection to this system comes from a
// privileged port (a root process of the peer), so its word proves that
// this system's outbound connection with those ports reached the peer's
// agent and not whoever else may listen at the peer's port. A pipe control
// message: the receiving head consumes it.
#pragma once

#include "BasePipeMsg.h"
#include "MessageDeclare.h"

MXR_MESSAGE(SockAcceptedMsg, BasePipeMsg,
            (unsigned int, fromPort, "fromPort", Get(GetFromPort), Set(SetFromPort)),
            (unsigned int, toPort, "toPort", Get(GetToPort), Set(SetToPort)),
            (unsigned int, fromAddress, "fromAddress", Get(GetFromAddress), Set(SetFromAddress)),
            (unsigned int, toAddress, "toAddress", Get(GetToAddress), Set(SetToAddress)));
