/*
 * Defines the class support for SockAcceptedMsg, whose fields its header declares.
 */
#include "SockAcceptedMsg.h"

#include "ClassDefine.h"

MXR_CLASS_DEFINE(SockAcceptedMsg);
