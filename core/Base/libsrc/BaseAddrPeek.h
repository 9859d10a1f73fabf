// An address field read in place from a message's bytes, for the address
// classes whose receiver follows from their fields alone (BaseAddr,
// LogicalAddr, DynamicAddr): no object is built, and the host is a view into
// the bytes, not a copy.
//
// It reads exactly what the field decoder reads for an object field where an
// address is declared: the length word, a class code that may stand there,
// then the class's fields in order, as the field readers read them. A field
// it cannot read that way (a null, another class, bytes missing, tracing
// on) it leaves undecided, and the caller decodes the field whole.
#pragma once

class BaseMsgRcvr;
class WireSpanReader;

// true: the address field at the position of in was read, and *rcvr is the
// receiver it resolves to (null: none). false: undecided, and the position
// is anywhere.
bool PeekAddrFieldReceiver(WireSpanReader& in, BaseMsgRcvr** rcvr);
