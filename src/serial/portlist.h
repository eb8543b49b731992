#pragma once

// The serial ports the system offers, and the virtual ports of the simulator.

#include <QString>
#include <QStringList>

// The directory of virtual ports: $XDG_RUNTIME_DIR/floor-sensor/ports, or
// /tmp/floor-sensor-<uid>/floor-sensor/ports without a runtime directory. Every symbolic link
// in it that points to a terminal device is offered as a port under the link's own name.
// Windows has no such directory: empty there, and no virtual ports.
QString VirtualPortsDir();

// The virtual ports that can be trusted: empty unless the directory belongs to this user and
// is not writable by others.
QStringList VirtualPortNames();

// The device path a port name opens: the target of a virtual port, else the name unchanged.
QString ResolvePortName(const QString& name);

// Replaces `ports` by the system's serial ports and the virtual ports, sorted
// case-insensitively character by character (COM10 before COM2), duplicates kept. Returns
// false and leaves `ports` as it was when the system's list cannot be read.
bool listPorts(QStringList& ports);

// Sorts port names as listPorts does.
void SortPortNames(QStringList& names);
