#pragma once

class QWidget;

// Makes a window stay on top of the others or not, without moving, sizing or
// activating it; with changeVisibility it is also shown (without taking the focus) or
// hidden. A window shown before stays shown when only its on-top state changes.
void SetOnTop(QWidget *window, bool onTop, bool visible, bool changeVisibility);
