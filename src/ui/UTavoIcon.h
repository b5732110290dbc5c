#pragma once

#include <QImage>

// The program's icon at size x size pixels, drawn in code so that no image file is needed. Needs a
// QGuiApplication (for the font) but no widgets, so that the build can render the desktop icons from it.
QImage DrawTavoIcon(int size);
