// Where dispatch would hand a message that arrived in the binary form, read
// from the message's first bytes alone: its class code and its to-address
// (a message's first field). A process that only relays a message need not
// build the rest of it; the process it is relayed to reads it whole.
//
// The peek decides only what the full decoder would decide the same way:
// the class code must be that of a registered message class that may stand
// at the top of a pipe message and is no pipe control message; its messages
// must dispatch themselves (a wrapper hands dispatch another message); the
// to-address is read with every check the field decoder makes (in place for
// the plain address classes, else by the decoder itself) and must be an
// address. Anything else is left to the full decoder.
#pragma once

class BaseMsgRcvr;

// The receiver for the message whose binary form is bytes[0, count): what
// the dispatch step would choose, or null when the peek cannot decide. The
// bytes are only read. Tracing off only.
BaseMsgRcvr* PeekDispatchReceiver(const char* bytes, int count);
