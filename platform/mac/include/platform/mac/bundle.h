// Bundles: folders with Contents/Info.plist, Contents/MacOS, Contents/Resources,
// Contents/PlugIns, Contents/Frameworks and Contents/Language/<folder>/<lang>/.
//
// The main bundle of a program is found from its executable: <bundle>/Contents/MacOS/<exe>.
// A program that is not inside a bundle has its own folder as main bundle (no Info.plist).
// A plug-in finds its own bundle from an address inside its shared object.
#pragma once

#include "platform/mac/property_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::mac {

class Bundle {
public:
    // The bundle at `folder` (made absolute and canonical); null when it is not a folder.
    // A missing or damaged Info.plist gives an empty info dictionary.
    static std::shared_ptr<const Bundle> Open(const std::string& folder);

    const std::string& folder() const { return folder_; }  // no trailing slash
    std::string contentsFolder() const { return folder_ + "/Contents"; }
    std::string executableFolder() const { return folder_ + "/Contents/MacOS"; }
    std::string resourcesFolder() const { return folder_ + "/Contents/Resources"; }
    std::string plugInsFolder() const { return folder_ + "/Contents/PlugIns"; }
    std::string frameworksFolder() const { return folder_ + "/Contents/Frameworks"; }

    // CFBundleExecutable, else the folder name without its extension.
    std::string executableName() const;
    // Contents/MacOS/<executable name>, with ".so" added for a ".bundle" (a plug-in).
    std::string executablePath() const;

    const PlistValue& infoDictionary() const { return info_; }
    const PlistValue* infoValue(std::string_view key) const { return info_.find(key); }
    // Typed Info.plist reads with a default for a missing key or a value of another type.
    std::string infoString(std::string_view key, std::string_view fallback = {}) const;
    std::int64_t infoInteger(std::string_view key, std::int64_t fallback) const;
    bool infoBoolean(std::string_view key, bool fallback) const;

    std::string identifier() const { return infoString("CFBundleIdentifier"); }
    std::string name() const { return infoString("CFBundleName"); }
    std::string version() const { return infoString("CFBundleVersion"); }
    std::string shortVersion() const { return infoString("CFBundleShortVersionString"); }

    // Contents/Resources/[subFolder/]name[.type]; `type` may carry its dot or not.
    // Names written for a case-insensitive file system are matched without case when
    // the exact spelling is absent. "" when there is no such file or folder.
    std::string findResource(std::string_view name, std::string_view type,
                             std::string_view subFolder = {}) const;

    // Contents/Language/<subFolder>/<lang>/ (with the final slash) when that folder exists,
    // else the "en" folder of the same sub-folder (not checked). `lang` "" means the user's.
    std::string languageFolder(std::string_view subFolder, std::string_view lang = {}) const;

    // A path relative to the bundle folder ("Contents/Resources/UI"), matched without case
    // when the exact spelling is absent; "" when it does not exist or leaves the bundle.
    std::string resolve(std::string_view relativePath) const;

private:
    Bundle(std::string folder, PlistValue info)
        : folder_(std::move(folder)), info_(std::move(info)) {}
    std::string folder_;
    PlistValue info_;
};

// The program's main bundle (see above); null only when the executable cannot be found.
std::shared_ptr<const Bundle> MainBundle();
// Makes `folder` the main bundle for the rest of the run (tests, and tools that host
// bundle code outside a bundle). An empty path returns to the executable's bundle.
void SetMainBundleFolder(const std::string& folder);

// The application that owns the bundle tree: the main bundle, or, for a helper program
// staged in another application's PlugIns folder (Remsa beside Cartane), that application.
std::shared_ptr<const Bundle> ApplicationBundle();
// The folder plug-ins may be loaded from: the application bundle's Contents/PlugIns.
std::string ApplicationPlugInsFolder();

// The bundle whose Contents/MacOS holds the shared object or program containing
// `address` (dladdr); null when that file is not inside a bundle.
std::shared_ptr<const Bundle> BundleForAddress(const void* address);

// The bundle with this CFBundleIdentifier (exact match) among the main bundle, bundles
// already opened, bundles of loaded shared objects and the bundles in the application's
// PlugIns and Frameworks folders; null when none has it.
std::shared_ptr<const Bundle> BundleWithIdentifier(std::string_view identifier);

// Two lower-case letters of the user's language from LC_ALL, LC_MESSAGES or LANG;
// "en" when none names one ("C" and "POSIX" included).
std::string UserLanguageCode();

}  // namespace platform::mac
