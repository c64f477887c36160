// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "startup.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Icon theme directories for the length of one test; Qt's own are restored after.
class ApplicationIcon : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedPaths = QIcon::themeSearchPaths();
        savedTheme = QIcon::themeName();
    }
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setThemeName(savedTheme);
    }

    // A hicolor theme holding the icon where `cmake --install` puts it.
    void installIcon()
    {
        ASSERT_TRUE(themes.isValid());
        const QString theme = themes.path() + "/hicolor";
        ASSERT_TRUE(QDir().mkpath(theme + "/scalable/apps"));
        QFile index(theme + "/index.theme");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
                    "[scalable/apps]\nSize=128\nMinSize=1\nMaxSize=512\nType=Scalable\n");
        index.close();
        ASSERT_TRUE(QFile::copy(":/icons/org.quorvella.Quorvella.svg",
                                theme + "/scalable/apps/org.quorvella.Quorvella.svg"));
        QIcon::setThemeSearchPaths({themes.path()});
        // A desktop names its theme; the offscreen platform names none.
        QIcon::setThemeName("hicolor");
    }

    QStringList savedPaths;
    QString savedTheme;
    QTemporaryDir themes;
};

// Some pixel of the drawn icon is not transparent.
bool isDrawn(const QIcon& icon)
{
    const QImage image = icon.pixmap(48, 48).toImage();
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

TEST_F(ApplicationIcon, UninstalledTheBuiltInCopyIsDrawn)
{
    QIcon::setThemeSearchPaths({});
    const QIcon icon = getApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.name().isEmpty()) << "found in a theme: " << icon.name().toStdString();
    EXPECT_TRUE(isDrawn(icon));
}

TEST_F(ApplicationIcon, InstalledTheThemesIconIsUsed)
{
    installIcon();
    const QIcon icon = getApplicationIcon();
    // Only an icon found in the theme carries its name.
    EXPECT_EQ(icon.name(), QString(kApplicationId));
    EXPECT_TRUE(isDrawn(icon));
}

} // namespace
