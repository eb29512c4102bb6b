#pragma once

#include <QString>

class DocumentWindow;
class QObject;

// The help command: asks the desktop (xdg-open) to show the help page. When
// it cannot (no opener, or an opener without a browser, as on a minimal
// installation), a warning names the page's path so it can be opened by
// hand. The opener answers later; it belongs to `context` (the window that
// is `window`), and ends with it.
void ShowHelpPage(DocumentWindow& window, QObject& context, const QString& pagePath);

// The warning for a help page the desktop could not show.
QString HelpPageMessage(const QString& pagePath);
