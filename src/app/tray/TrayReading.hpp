#pragma once

#include <QString>
#include <QStringList>

// What the tray shows for one gauge state.
struct TrayReading {
    double fraction = 1.0;
    QStringList tooltip{QStringLiteral("Dramwell")}; // a title first, then the lines below it
    QString label;                                   // beside the icon, where the panel shows one
    QString labelGuide;                              // as wide as the widest label will be
    QString accessible;                              // the readout spoken by screen readers

    bool operator==(const TrayReading&) const = default;
};
