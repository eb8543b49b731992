#include "serial/portlist.h"

#include "common/showntexts.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The directory is only trusted when nobody else could have planted a link in it.
bool trustedDir(const QString& path) {
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & S_IWOTH) == 0;
}

bool linksToTerminal(const QString& linkPath) {
    struct stat link {};
    if (lstat(QFile::encodeName(linkPath).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return false;
    struct stat target {};
    return stat(QFile::encodeName(linkPath).constData(), &target) == 0 && S_ISCHR(target.st_mode);
}

} // namespace

QString VirtualPortsDir() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = QStringLiteral("/tmp/floor-sensor-%1").arg(geteuid());
    return runtime + QStringLiteral("/floor-sensor/ports");
}

QStringList VirtualPortNames() {
    const QString dir = VirtualPortsDir();
    if (!trustedDir(dir)) return {};
    QStringList names;
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (linksToTerminal(dir + QLatin1Char('/') + entry)) names << entry;
    return names;
}

QString ResolvePortName(const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return name;
    const QString dir = VirtualPortsDir();
    const QString link = dir + QLatin1Char('/') + name;
    if (trustedDir(dir) && linksToTerminal(link)) return QFileInfo(link).canonicalFilePath();
    return name;
}

#else

// Windows has no place for virtual ports: a sensor on a pseudo-terminal is not a thing there,
// and the system's COM ports are all there is to list.
QString VirtualPortsDir() {
    return {};
}

QStringList VirtualPortNames() {
    return {};
}

QString ResolvePortName(const QString& name) {
    return name;
}

#endif

QList<PortInfo> VirtualPorts() {
    QList<PortInfo> ports;
    for (const QString& name : VirtualPortNames())
        ports.append({name, {}, {}, true});
    return ports;
}

QList<PortInfo> SystemPorts() {
    QList<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append(
            {info.portName(), info.description().trimmed(), info.manufacturer().trimmed(), false});
    ports << VirtualPorts();
    return ports;
}

QList<PortInfo> ListPorts(const PortSource& source) {
    QList<PortInfo> ports = source();
    // By name, as a technician reads them, whatever the case; equal names keep their order.
    std::stable_sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return ports;
}

QString PortDescription(const PortInfo& port) {
    if (port.isVirtual) return Texts::VirtualPort;
    if (port.description.isEmpty()) return port.manufacturer;
    // Windows' generic drivers name the maker in the description already.
    if (port.manufacturer.isEmpty() ||
        port.description.contains(port.manufacturer, Qt::CaseInsensitive))
        return port.description;
    return QStringLiteral("%1 (%2)").arg(port.description, port.manufacturer);
}

QString PortLabel(const PortInfo& port) {
    const QString description = PortDescription(port);
    return description.isEmpty() ? port.name
                                 : QStringLiteral("%1 \u2014 %2").arg(port.name, description);
}
