#pragma once

// What the technician typed or chose, as the session reads it: at the moment a request is
// built or a reply is matched, never cached, so that a field edited at any time counts from
// then on. A command that needs the technician's consent asks here as well.

#include <QString>
#include <QStringList>

class SessionInputs {
  public:
    virtual ~SessionInputs() = default;

    virtual QString portName() const = 0;
    // Every port the list offers, in its order.
    virtual QStringList portNames() const = 0;
    // The rate list's text: a listed rate or one typed in.
    virtual QString baudRateText() const = 0;
    // The device address field, as typed.
    virtual QString addressText() const = 0;
    virtual QString newAddressText() const = 0;
    // Item indexes of the choice lists; -1 while a list shows a typed text or no item.
    virtual int newBaudIndex() const = 0;
    virtual int detectionModeIndex() const = 0;
    virtual int sensorTypeIndex() const = 0;

    virtual QString totalFloorsText() const = 0;
    virtual QString lowestFloorText() const = 0;
    virtual QString highestFloorText() const = 0;
    // The layer to renumber from and the floor it is to show.
    virtual QString layerText() const = 0;
    virtual QString firstFloorText() const = 0;
    virtual bool withFloorZero() const = 0;

    // The technician's answer to a question put before a command goes on: true for 是.
    virtual bool agrees(const QString& question) = 0;
};
