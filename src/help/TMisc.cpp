/*
 * Strips the optional quotes from a target and opens it, ignoring blank ones.
 */
#include "help/TMisc.h"

#include "BuildConfig.h"

QString TMisc::Unquote(const QString& sCommand) {
    // A lone quote both starts and ends with one, so the length test leaves it whole.
    if (sCommand.size() >= 2 && sCommand.startsWith(QLatin1Char('"')) &&
        sCommand.endsWith(QLatin1Char('"')))
        return sCommand.mid(1, sCommand.size() - 2);
    return sCommand;
}

void TMisc::Open(ui::Desktop& desktop, const QString& sCommand) {
    const QString target = Unquote(sCommand);
    if (target.trimmed().isEmpty()) return;
    desktop.open(target);
}

QString MakerWebSite() {
    return QString::fromUtf8(buildconfig::kWebSite);
}
QString MakerMail() {
    return QString::fromUtf8(buildconfig::kContactMail);
}
