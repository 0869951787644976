#pragma once

#include <QStatusBar>
#include <QStringList>

#include <cstdint>

class QLabel;

namespace trawlet {

// What the status bar tells of capture, as whoever counts last saw it.
struct CaptureCounters {
    std::uint64_t seen = 0;           // datagrams taken from the sockets
    std::uint64_t listed = 0;         // rows in the packet list
    std::uint64_t kernelDropped = 0;  // the kernel's drops, summed over the sockets
    double perSecond = 0;             // packets seen over the last second
    bool paused = false;              // the packet list stands still
    int networks = 0;                 // Wi-Fi networks heard since start

    bool operator==(const CaptureCounters&) const = default;
};

// The window's status bar: one labelled field per count, and "Paused" only
// while the list is paused. It shows what it is given and counts nothing.
class CaptureStatusBar final : public QStatusBar {
    Q_OBJECT

public:
    explicit CaptureStatusBar(QWidget* parent = nullptr);

    void SetCounters(const CaptureCounters& counters);
    const CaptureCounters& Counters() const { return counters; }

    // The texts of the fields on show, left to right.
    QStringList FieldTexts() const;

private:
    CaptureCounters counters;
    QLabel* seen;
    QLabel* listed;
    QLabel* kernelDropped;
    QLabel* perSecond;
    QLabel* paused;
    QLabel* networks;
};

}  // namespace trawlet
