// A loaded plug-in bundle and its factories by plug-in type, read from the bundle's Info.plist
// (CFPlugInFactories and CFPlugInTypes). The shared object is loaded with local binding and
// unloaded with the last reference.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::mac {

// The exported function of a factory: the plug-in type id in, an instance (or null) out.
using PlugInFactoryFunction = void* (*)(const char* typeId);

class PlugIn {
public:
    // The plug-in bundle at `bundleFolder`; null when it is not a bundle or its code fails to load.
    static std::shared_ptr<PlugIn> Create(const std::string& bundleFolder);
    ~PlugIn();
    PlugIn(const PlugIn&) = delete;
    PlugIn& operator=(const PlugIn&) = delete;

    // The factory ids registered for the type (ids compared without case), in Info.plist order.
    std::vector<std::string> FactoriesForType(const std::string& typeId) const;
    // Calls the factory's exported function with the type id; null when the factory or its
    // function is unknown.
    void* CreateInstance(const std::string& factoryId, const std::string& typeId) const;

private:
    PlugIn() = default;
    void* handle_ = nullptr;
    std::vector<std::pair<std::string, std::string>> factories_;           // id, function
    std::vector<std::pair<std::string, std::vector<std::string>>> types_;  // type id, factory ids
};

}  // namespace platform::mac
