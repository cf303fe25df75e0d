/*
 * Loads a bundle's executable and copies the factory and type tables from its information
 * dictionary, so that instances can be made later by identifier. A caller asks FactoriesForType
 * for the identifiers that serve a type, then gives one to CreateInstance, which finds the
 * function in the library and calls it. Identifiers compare without regard to letter case.
 */
#include "platform/mac/plug_in.h"

#include <dlfcn.h>
#include <strings.h>

#include "platform/mac/bundle.h"

namespace platform::mac {

namespace {

bool SameId(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

std::shared_ptr<PlugIn> PlugIn::Create(const std::string& bundleFolder) {
    const auto bundle = Bundle::Open(bundleFolder);
    if (!bundle) return nullptr;
    void* handle = ::dlopen(bundle->executablePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    std::shared_ptr<PlugIn> plugIn(new PlugIn());
    // From here on the destructor closes the library.
    plugIn->handle_ = handle;
    if (const PlistValue* factories = bundle->infoValue("CFPlugInFactories");
        factories && factories->asDictionary())
        for (const auto& [id, function] : *factories->asDictionary())
            if (function.asString()) plugIn->factories_.emplace_back(id, *function.asString());
    if (const PlistValue* types = bundle->infoValue("CFPlugInTypes");
        types && types->asDictionary())
        for (const auto& [type, ids] : *types->asDictionary()) {
            std::vector<std::string> factoryIds;
            // A type whose value is no array is kept with an empty list, which callers cannot tell
            // from an unknown type.
            if (ids.asArray())
                for (const PlistValue& id : *ids.asArray())
                    if (id.asString()) factoryIds.push_back(*id.asString());
            plugIn->types_.emplace_back(type, std::move(factoryIds));
        }
    return plugIn;
}

// Code from the library may be unmapped here, so nothing it created should be used afterwards.
PlugIn::~PlugIn() {
    if (handle_) ::dlclose(handle_);
}

std::vector<std::string> PlugIn::FactoriesForType(const std::string& typeId) const {
    for (const auto& [type, ids] : types_)
        if (SameId(type, typeId)) return ids;
    return {};
}

void* PlugIn::CreateInstance(const std::string& factoryId, const std::string& typeId) const {
    for (const auto& [id, function] : factories_) {
        if (!SameId(id, factoryId)) continue;
        auto factory = reinterpret_cast<PlugInFactoryFunction>(::dlsym(handle_, function.c_str()));
        return factory ? factory(typeId.c_str()) : nullptr;
    }
    return nullptr;
}

}  // namespace platform::mac
