#pragma once

#include <QPixmap>

// The images of the workflow column, drawn by the program itself: 52 x 32
// pixels (logical; drawn at twice that for sharp HiDPI screens) with a
// transparent background. Numbers as the control panel registers them:
// Analyze 178 running, 179 normal, 180 highlight; Average 181, 182, 183;
// Detect 184, 185, 186; Report 187, 188, 189. Null for any other number.
QPixmap WorkflowImage(int resource);
