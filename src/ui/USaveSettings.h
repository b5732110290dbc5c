#pragma once

class QWidget;

// Writes the settings and jobs to disk as soon as the user confirmed a change in a window. A failure is told in an
// error box over parent, and the settings in memory stay as they are (the end of the run tries again). Returns
// whether they were written.
bool SaveConfirmedSettings(QWidget* parent);
