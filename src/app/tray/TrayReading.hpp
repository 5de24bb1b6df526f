#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the tray shows for one gauge state.
struct TrayReading {
    std::optional<double> fraction = 1.0; // none: nothing known, drawn as an empty outline
    bool marked = false;                  // the tank shows a limit other than the session
    QStringList tooltip{QStringLiteral("Dramwell")}; // a title first, then the lines below it
    QString label;                                   // beside the icon, where the panel shows one
    QString labelGuide;                              // as wide as the widest label will be
    QString accessible;                              // the readout spoken by screen readers

    bool operator==(const TrayReading&) const = default;
};
