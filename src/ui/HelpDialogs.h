#pragma once

class QWidget;

// The « Aide » menu's two windows: the manual of the archive window, and
// « À propos » (the version, where the data come from and on what terms).
// Neither is modal: the window stays usable beside them.
void ShowManual(QWidget* parent);
void ShowAbout(QWidget* parent);
