// Every Chinese text the program shows must be drawable with the fonts it
// resolves on this machine: without a CJK font installed, Qt draws each
// such character as an empty box. Run on a real X display with the
// machine's fontconfig set-up, not the offscreen platform's defaults.
//
// The texts are gathered from the sources' string literals (captions,
// status texts and every message), so a new message is checked without
// being listed here; the fonts are those the windows actually resolve.
#include "dialogs/about.h"
#include "dialogs/img_info.h"
#include "shell/main_form.h"

#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolTip>

#include <gtest/gtest.h>

#include <set>

namespace {

// Every character outside ASCII inside a string literal of the sources.
std::set<char32_t> SourceCharacters()
{
    std::set<char32_t> characters;
    const QRegularExpression literal(QStringLiteral(R"("(?:[^"\\\n]|\\.)*")"));
    QDirIterator files(QStringLiteral(DIPBENCH_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = literal.globalMatch(text); match.hasNext();)
            for (const char32_t c : match.next().captured().toUcs4())
                if (c > 0x7F) characters.insert(c);
    }
    return characters;
}

struct NamedFont {
    const char* name;
    QFont font;
};

TEST(CaptionGlyphs, EveryChineseTextHasGlyphsInTheFontsTheWindowsResolve)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "needs a real display";
    const std::set<char32_t> characters = SourceCharacters();
    // The sources hold well over a hundred distinct Chinese characters; far
    // fewer means the scan went wrong, not that the fonts are fine.
    ASSERT_GT(characters.size(), 100u);

    TFrm_Main main;
    TFrm_ImgInfo info(&main);
    TFrm_About about(&main);
    const NamedFont fonts[] = {
        {"main window", main.font()},
        {"menu bar", main.menuBar()->font()},
        {"status bar", main.statusBar()->font()},
        {"tool tips", QToolTip::font()},
        {"information dialog", info.font()},
        {"About dialog", about.font()},
    };
    for (const NamedFont& f : fonts) {
        const QFontMetrics metrics(f.font);
        QString missing;
        for (const char32_t c : characters)
            if (!metrics.inFontUcs4(c)) missing += QString::fromUcs4(&c, 1);
        EXPECT_TRUE(missing.isEmpty()) << f.name << " (" << f.font.family().toStdString()
                                       << ") has no glyph for: " << missing.toStdString();
    }
}

}  // namespace
