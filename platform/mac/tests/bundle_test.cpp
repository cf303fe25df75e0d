/*
 * Builds a small application bundle on disk and checks what the bundle calls answer about it:
 * Info.plist values, resources, language folders, nested bundles and executables. Most tests share
 * one fixture, which writes the tree and then names it as the main bundle, a setting that holds
 * for the whole process until it is changed. Expected paths are written relative to the bundle and
 * joined to its folder. The last two tests need no staged tree: one looks at the test program's
 * own folder, the other at the locale variables.
 */
#include "platform/mac/bundle.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

using namespace platform::mac;
using namespace platform::mac::testing;

namespace {

// Test.app with resources, language folders and two items in its PlugIns folder.
class StagedBundle : public ::testing::Test {
protected:
    // The expected paths start from the resolved scratch folder, so a link on the way to it cannot
    // make them differ from resolved ones. The main bundle is set last, when the whole tree is in
    // place.
    void SetUp() override {
        char resolved[PATH_MAX];
        ASSERT_NE(::realpath(scratch.path().c_str(), resolved), nullptr);
        app = std::string(resolved) + "/Test.app";
        WriteText(app + "/Contents/Info.plist",
                  PlistText("<key>CFBundleName</key><string>Quillora</string>\n"
                            "<key>CFBundleIdentifier</key><string>com.test.Quillora</string>\n"
                            "<key>CFBundleVersion</key><string>5.0.1</string>\n"
                            "<key>CFBundleShortVersionString</key><string>5.0</string>\n"
                            "<key>Groupmaximages</key><integer>12</integer>\n"
                            "<key>IsSupportRAW</key><true/>\n"
                            "<key>Wendro</key><string>https://prints.example/</string>\n"));
        WriteText(app + "/Contents/Resources/UI/about.aui", "<aui/>");
        WriteText(app + "/Contents/Resources/RefLine.aue", "x");
        MakePath(app + "/Contents/Language/Help/en");
        MakePath(app + "/Contents/Language/Help/fr");
        WriteText(app + "/Contents/PlugIns/Sprocka.bundle/Contents/Info.plist",
                  PlistText("<key>CFBundleIdentifier</key><string>com.zovanta.Sprocka</string>\n"
                            "<key>CFBundleExecutable</key><string>Sprocka</string>\n"));
        WriteText(app + "/Contents/PlugIns/Remsa.app/Contents/Info.plist",
                  PlistText("<key>CFBundleIdentifier</key><string>com.Zovanta.Remsa</string>\n"));
        SetMainBundleFolder(app);
    }
    // The setting would outlive the scratch folder it points to; the empty string goes back to the
    // folder of the running program.
    void TearDown() override { SetMainBundleFolder(""); }

    ScratchFolder scratch;
    std::string app;
};

}  // namespace

TEST_F(StagedBundle, MainBundleAnswersInfoPlistValues) {
    auto main = MainBundle();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->folder(), app);
    EXPECT_EQ(main->name(), "Quillora");
    EXPECT_EQ(main->version(), "5.0.1");
    EXPECT_EQ(main->shortVersion(), "5.0");
    EXPECT_EQ(main->infoString("Wendro", "built-in"), "https://prints.example/");
    EXPECT_EQ(main->infoString("Missing", "built-in"), "built-in");
    // The key exists but holds the integer 12, so a request for a string gets the fallback, just
    // as for a missing key.
    EXPECT_EQ(main->infoString("Groupmaximages", "not a string"), "not a string");
    EXPECT_EQ(main->infoInteger("Groupmaximages", 40), 12);
    EXPECT_EQ(main->infoInteger("Missing", 40), 40);
    EXPECT_TRUE(main->infoBoolean("IsSupportRAW", false));
    EXPECT_TRUE(main->infoBoolean("SupportManualFrame", true));
    EXPECT_FALSE(main->infoBoolean("Wendro", false));  // a string that is no yes/no
    EXPECT_EQ(main->plugInsFolder(), app + "/Contents/PlugIns");
}

TEST_F(StagedBundle, ResourcesAreFoundByNameTypeAndSubFolder) {
    auto main = MainBundle();
    // The type may come with or without its dot, or as part of the name. A resource in UI is not
    // found unless the sub-folder is given, and "../Info" is refused although Contents/Info.plist
    // exists.
    const struct {
        const char *name, *type, *sub, *expected;
    } cases[] = {
        {"about", "aui", "UI", "/Contents/Resources/UI/about.aui"},
        {"about", ".aui", "UI", "/Contents/Resources/UI/about.aui"},
        {"about.aui", "", "UI", "/Contents/Resources/UI/about.aui"},
        {"About", "AUI", "ui",
         "/Contents/Resources/UI/about.aui"},  // written for a case-blind disk
        {"RefLine", "aue", "", "/Contents/Resources/RefLine.aue"},
        {"about", "aui", "", ""},
        {"missing", "aui", "UI", ""},
        {"../Info", "plist", "", ""},
        {"", "aui", "UI", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + c.type + " in " + c.sub);
        // Not found is an empty string, so the bundle's folder must not be put in front of it.
        const std::string expected = *c.expected ? app + c.expected : "";
        EXPECT_EQ(main->findResource(c.name, c.type, c.sub), expected);
    }
    // The path is taken from the bundle's folder, and the answer has the spelling found on the
    // disk, not the one asked for.
    EXPECT_EQ(main->resolve("contents/resources/refline.AUE"),
              app + "/Contents/Resources/RefLine.aue");
}

TEST_F(StagedBundle, LinksLeadingOutOfTheBundleAreNotFollowed) {
    // The first link leads to a folder outside the bundle, the second to its neighbour about.aui.
    // The second is found under its own name, alias.aui, not under its target's.
    ASSERT_EQ(::symlink("/etc", (app + "/Contents/Resources/UI/outside").c_str()), 0);
    ASSERT_EQ(::symlink("about.aui", (app + "/Contents/Resources/UI/alias.aui").c_str()), 0);
    auto main = MainBundle();
    EXPECT_EQ(main->findResource("passwd", "", "UI/outside"), "");
    EXPECT_EQ(main->findResource("alias", "aui", "UI"), app + "/Contents/Resources/UI/alias.aui");
}

TEST_F(StagedBundle, LanguageFolderFallsBackToEnglish) {
    auto main = MainBundle();
    // Help has en and fr, so "de" falls back to en. "../.." would lead to Contents, a folder that
    // exists, so being there is not enough for a language to be accepted.
    const struct {
        const char *sub, *lang, *expected;
    } cases[] = {
        {"Help", "fr", "/Contents/Language/Help/fr/"},
        {"Help", "de", "/Contents/Language/Help/en/"},
        {"Help", "../..", "/Contents/Language/Help/en/"},
        {"ResDll", "fr", "/Contents/Language/ResDll/en/"},  // the English folder is not checked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sub) + "/" + c.lang);
        EXPECT_EQ(main->languageFolder(c.sub, c.lang), app + c.expected);
    }
    // LC_ALL and LC_MESSAGES come before LANG, so both are unset to let fr_CA decide. Without a
    // language argument the call takes the user's, here "fr".
    ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt),
        lang("LANG", "fr_CA.UTF-8");
    EXPECT_EQ(main->languageFolder("Help"), app + "/Contents/Language/Help/fr/");
}

TEST_F(StagedBundle, NoLanguageRootGivesNoFolder) {
    // This bundle holds nothing but its Info.plist. With no Contents/Language at all, even the
    // English path is not given, unlike for ResDll above.
    auto plugin = Bundle::Open(app + "/Contents/PlugIns/Sprocka.bundle");
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->languageFolder("Help", "en"), "");
}

TEST_F(StagedBundle, BundlesAreFoundByExactIdentifier) {
    // "/" stands for the application itself and nullptr for no bundle. com.Zovanta.Sprocka differs
    // from the staged identifier only in its capital Z and must not match.
    const struct {
        const char *identifier, *expected;
    } cases[] = {
        {"com.test.Quillora", "/"},
        {"com.zovanta.Sprocka", "/Contents/PlugIns/Sprocka.bundle"},
        {"com.Zovanta.Remsa", "/Contents/PlugIns/Remsa.app"},
        {"com.Zovanta.Sprocka", nullptr},
        {"com.zovanta.Nothing", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        auto bundle = BundleWithIdentifier(c.identifier);
        if (!c.expected) {
            EXPECT_FALSE(bundle);
            continue;
        }
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->folder(), std::string(c.expected) == "/" ? app : app + c.expected);
    }
}

TEST_F(StagedBundle, HelperProgramBelongsToTheHostApplication) {
    EXPECT_EQ(ApplicationBundle()->folder(), app);
    // Makes the nested Remsa.app the main bundle, as when the helper itself runs. The application
    // bundle is still the outer Test.app, so the helper shares the host's PlugIns folder.
    SetMainBundleFolder(app + "/Contents/PlugIns/Remsa.app");
    EXPECT_EQ(MainBundle()->identifier(), "com.Zovanta.Remsa");
    EXPECT_EQ(ApplicationBundle()->folder(), app);
    EXPECT_EQ(ApplicationPlugInsFolder(), app + "/Contents/PlugIns");
}

TEST_F(StagedBundle, ExecutableStaysInsideContentsMacOS) {
    WriteText(app + "/Contents/PlugIns/Evil.bundle/Contents/Info.plist",
              PlistText("<key>CFBundleExecutable</key><string>../../../../evil</string>\n"));
    // Without CFBundleExecutable the name comes from the folder: Test.app gives Test. A value that
    // is a path is passed over the same way, so Evil.bundle gives Evil. A .bundle gets ".so"
    // added, an .app does not.
    const struct {
        std::string folder, expected;
    } cases[] = {
        {app, app + "/Contents/MacOS/Test"},
        {app + "/Contents/PlugIns/Sprocka.bundle",
         app + "/Contents/PlugIns/Sprocka.bundle/Contents/MacOS/Sprocka.so"},
        {app + "/Contents/PlugIns/Remsa.app",
         app + "/Contents/PlugIns/Remsa.app/Contents/MacOS/Remsa"},
        {app + "/Contents/PlugIns/Evil.bundle",
         app + "/Contents/PlugIns/Evil.bundle/Contents/MacOS/Evil.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        auto bundle = Bundle::Open(c.folder);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->executablePath(), c.expected);
    }
}

TEST_F(StagedBundle, MissingOrDamagedInfoPlistGivesAnEmptyDictionary) {
    WriteText(app + "/Contents/PlugIns/Damaged.bundle/Contents/Info.plist",
              "<plist><dict><key>a</key>");
    MakePath(app + "/Contents/PlugIns/Bare.bundle");
    // One plist breaks off inside its dictionary, the other does not exist. Both bundles still
    // open, with no values; only a path that is no folder fails to open.
    for (const char* name : {"Damaged.bundle", "Bare.bundle"}) {
        SCOPED_TRACE(name);
        auto bundle = Bundle::Open(app + "/Contents/PlugIns/" + name);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->infoDictionary(), PlistValue::MakeDictionary());
        EXPECT_EQ(bundle->identifier(), "");
    }
    EXPECT_FALSE(Bundle::Open(app + "/Contents/Info.plist"));
    EXPECT_FALSE(Bundle::Open(app + "/Nothing.app"));
}

TEST(MainBundle, ProgramOutsideABundleUsesItsOwnFolder) {
    SetMainBundleFolder("");
    char exe[PATH_MAX];
    // readlink writes no closing zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string folder(exe, static_cast<std::size_t>(n));
    // Cuts at the last slash, which goes too: "/x/bin/test" leaves "/x/bin".
    folder.resize(folder.find_last_of('/'));
    auto main = MainBundle();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->folder(), folder);
    EXPECT_EQ(main->identifier(), "");
    EXPECT_FALSE(BundleForAddress(reinterpret_cast<const void*>(&MainBundle)));
}

TEST(UserLanguage, ComesFromTheLocaleVariablesInOrder) {
    // The first variable that is set and not empty decides, in the order LC_ALL, LC_MESSAGES,
    // LANG; so "", "" and "it_IT@euro" give "it". C and POSIX name no language and give English,
    // as does having none of the three.
    const struct {
        std::optional<std::string> all, messages, lang;
        const char* expected;
    } cases[] = {
        {std::nullopt, std::nullopt, "ja_JP.UTF-8", "ja"},
        {std::nullopt, "de_DE", "ja_JP.UTF-8", "de"},
        {"fr", "de_DE", "ja_JP", "fr"},
        {"", "", "it_IT@euro", "it"},
        {std::nullopt, std::nullopt, "C", "en"},
        {std::nullopt, std::nullopt, "POSIX", "en"},
        {std::nullopt, std::nullopt, "C.UTF-8", "en"},
        {std::nullopt, std::nullopt, std::nullopt, "en"},
    };
    for (const auto& c : cases) {
        ScopedEnv all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
        EXPECT_EQ(UserLanguageCode(), c.expected)
            << c.all.value_or("-") << " " << c.messages.value_or("-") << " "
            << c.lang.value_or("-");
    }
}
