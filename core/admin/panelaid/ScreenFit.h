// Every console window and dialog opens wholly on the screen it is shown on:
// in its normal size (what its layout and its caption ask for), bounded by
// the screen's available area (panels left out), at a place where it and the
// window manager's frame around it lie inside that area. Where the frame is
// not known before the window shows, a typical one is counted, and the
// window is placed again once its own frame is known if that sticks out.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QDialog;
class QWidget;

namespace panelaid {

// The area (frame not included) for a window that wants `wanted`, so that it
// and its frame lie inside `available`: the size bounded by the room there
// (never below `least`, the least its layout allows), then moved the least
// distance inside. A window larger than the room keeps its top-left corner,
// title bar first, in the room.
QRect FitWithin(const QRect& wanted, QSize least, const QMargins& frame, const QRect& available);

// The frame counted around a window whose own the window manager has not
// drawn yet: a title bar and thin borders, as the common managers draw them.
QMargins TypicalFrame();

// The width a window manager's title bar needs to show the window's caption
// whole: the caption in the bold face managers draw titles in, beside the
// title bar's icon and buttons.
int CaptionWidth(const QWidget& window);

// Gives a top-level window its normal size, bounded by the screen, centred
// over its parent's window (a dialog without a parent over the active
// window), else on the screen. Call it before the window is shown.
void FitToScreen(QWidget& window);
// Gives a top-level window the area `wanted` (a saved placement), bounded and
// moved so that it lies wholly on the screen that holds its centre (the
// primary screen when none does).
void FitToScreen(QWidget& window, const QRect& wanted);
// A modal dialog run on the screen: FitToScreen, then exec.
int ExecOnScreen(QDialog& dialog);

}  // namespace panelaid
