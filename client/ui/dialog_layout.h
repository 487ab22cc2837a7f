#pragma once
// Dialog layout helpers on widgets: undoing dialog-unit scaling so that bitmap skins keep their
// pixel layout, placing popups beside an anchor, and making a control lay itself out again.
#include <QRect>

#include "ui/layout/placement.h"

class QWidget;

// The pixel size of 4 x 8 dialog units for the widget's font.
LayoutPoint MeasureDialogUnits(const QWidget* dialog);

// flags: kLayoutMeasureUnits, kLayoutSmallReference, kLayoutCentreOnSelf, kLayoutCentreOnParent.
// Every direct child is scaled in the dialog's client coordinates, then the dialog itself. A
// window centred on its parent is centred again as it shows, once its size is final (the skinned
// dialog base does that); without a centring flag it keeps its top-left corner and may still be
// placed as it shows.
void ScaleDialogLayout(QWidget* dialog, unsigned flags);

// Moves the window so that its frame is centred on the owner's window frame and lies wholly in
// the available area of the owner's screen (moved the least that keeps it there).
void CentreOnOwner(QWidget* window, const QWidget* owner);

// From now on, as each window of the program comes on the screen, the toolkit takes the place the
// window manager gave it from the window system (X11), so that its popups, tooltips and mappings to
// the screen go by where it stands. Once per application; later calls do nothing.
void KeepWindowPositionsKnown();

// Moves the popup beside the anchor (screen coordinates), inside the available desktop area when
// the popup is a window of its own, else inside its parent's client area; its size is kept.
void PlacePopupBesideRect(const QRect& anchor, QWidget* popup);

// Widens each direct child check box, radio button and one-line label whose text is wider than
// the child to its text's width in its font, as far as the room to its right allows (up to the
// next control on its row, the frame that holds it, or the container's edge).
void WidenTextControls(QWidget* container);

// Tells the widget it has been resized to its current size, so it computes its layout again.
void RefreshWindowLayout(QWidget* window);

LayoutRect ToLayoutRect(const QRect& rect);
QRect ToQRect(const LayoutRect& rect);
