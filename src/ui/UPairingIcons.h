#pragma once

#include <QIcon>

// The state icons of the pairing window's trees by index (TPairingIcon); an empty icon for other indexes.
QIcon PairingIcon(int index);
