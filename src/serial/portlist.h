#pragma once

// The serial ports the system offers, and the virtual ports of the simulator.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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

// A port as the list offers it: the name that is opened and remembered, and what the system
// tells of the adapter behind it, to know it by.
struct PortInfo {
    QString name;
    QString description;    // "FT232R USB UART", "USB-SERIAL CH340"; often empty for a board port
    QString manufacturer;   // "FTDI", "wch.cn"
    bool isVirtual = false; // a link in VirtualPortsDir(), such as the virtual sensor's
    bool operator==(const PortInfo&) const = default;
};

// What the system reports, as a function, so that the list can be fed known ports.
using PortSource = std::function<QList<PortInfo>()>;

// The system's serial ports (Qt Serial Port's list) and the virtual ports, unsorted.
QList<PortInfo> SystemPorts();
// The virtual ports alone, as SystemPorts() gives them.
QList<PortInfo> VirtualPorts();

// The ports `source` reports, sorted case-insensitively character by character by name (COM10
// before COM2), duplicates kept.
QList<PortInfo> ListPorts(const PortSource& source = SystemPorts);

// How the list names the adapter behind a port: "FT232R USB UART (FTDI)", the description or
// the maker alone where only one is known, Texts::VirtualPort for a virtual port, and empty
// where the system tells nothing.
QString PortDescription(const PortInfo& port);
// The port's name with its description: "ttyUSB0 — FT232R USB UART (FTDI)"; the bare name
// where there is no description.
QString PortLabel(const PortInfo& port);
