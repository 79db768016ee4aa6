#pragma once

#include <QtGlobal>

class QWidget;

// The windows of this folder are laid out in twips (1/1440 inch) and convert to the
// screen's pixels with the screen's twips per pixel. Whole numbers are rounded to the
// nearest one, halves to the even one.
namespace ScreenTwips {

// Twips per pixel of the screen the widget is on (the primary screen when it is on
// none): 1440 / logical dots per inch, 15 at 96 dpi.
double twipsPerPixel(const QWidget *widget = nullptr);

// The nearest whole number, halves to the even one.
qint64 roundHalfEven(double value);

int toPixels(double twips, double twipsPerPixel);
int toTwips(double pixels, double twipsPerPixel);

// Places a widget at a position and size given in twips of its screen.
void setGeometry(QWidget *widget, int left, int top, int width, int height);

} // namespace ScreenTwips
