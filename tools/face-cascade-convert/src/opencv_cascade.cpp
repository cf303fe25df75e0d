/*
 * Loads an XML cascade with libxml2 and copies it into plain structs, so nothing in the result
 * points into the parsed document. The lookup helpers accept a null node and return null, an empty
 * list or empty text, which lets ReadOpenCvCascade chain them and check for missing elements in a
 * few places. Stages and features keep their file order, because tree nodes name features by
 * index.
 */
#include "opencv_cascade.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <sstream>

namespace facecascade {
namespace {

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

bool Named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

const xmlNode* Child(const xmlNode* parent, const char* name) {
  for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
    if (Named(n, name)) return n;
  return nullptr;
}

// Lists in OpenCV's XML hold elements named "_"; children with another name are skipped.
std::vector<const xmlNode*> Items(const xmlNode* parent) {
  std::vector<const xmlNode*> items;
  for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
    if (Named(n, "_")) items.push_back(n);
  return items;
}

// xmlNodeGetContent hands over an allocated copy, so it is freed once the string has been built.
std::string Text(const xmlNode* node) {
  if (!node) return {};
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

// Reading stops at the first word that is no number: "4 7 x 5" gives 4 and 7. Callers that need a
// fixed count check the size.
template <typename T>
std::vector<T> Numbers(const xmlNode* node) {
  std::istringstream in(Text(node));
  std::vector<T> values;
  for (T v; in >> v;) values.push_back(v);
  return values;
}

}  // namespace

bool ReadOpenCvCascade(const std::string& path, OpenCvCascade& out, std::string& error) {
  std::unique_ptr<xmlDoc, DocFree> doc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS));
  if (!doc) {
    error = "cannot read " + path;
    return false;
  }
  const xmlNode* cascade = Child(xmlDocGetRootElement(doc.get()), "cascade");
  if (!cascade || Text(Child(cascade, "stageType")) != "BOOST" || Text(Child(cascade, "featureType")) != "HAAR") {
    error = path + " is not a boosted Haar cascade";
    return false;
  }
  // Cleared only after the type check: an earlier failure leaves out untouched, a later one leaves
  // it partly filled.
  out = {};
  out.width = std::atoi(Text(Child(cascade, "width")).c_str());
  out.height = std::atoi(Text(Child(cascade, "height")).c_str());
  for (const xmlNode* s : Items(Child(cascade, "stages"))) {
    Stage stage{std::strtod(Text(Child(s, "stageThreshold")).c_str(), nullptr), {}};
    for (const xmlNode* w : Items(Child(s, "weakClassifiers"))) {
      WeakClassifier weak;
      const auto numbers = Numbers<double>(Child(w, "internalNodes"));
      // Each node is four numbers: left, right, feature, threshold. An empty list passes and gives
      // a classifier without nodes, which MappableStump refuses.
      if (numbers.size() % 4 != 0) {
        error = "malformed internal nodes in " + path;
        return false;
      }
      for (size_t i = 0; i < numbers.size(); i += 4)
        weak.nodes.push_back({static_cast<int>(numbers[i]), static_cast<int>(numbers[i + 1]),
                              static_cast<int>(numbers[i + 2]), numbers[i + 3]});
      weak.leaves = Numbers<double>(Child(w, "leafValues"));
      stage.weak.push_back(std::move(weak));
    }
    out.stages.push_back(std::move(stage));
  }
  for (const xmlNode* f : Items(Child(cascade, "features"))) {
    HaarFeature feature;
    for (const xmlNode* r : Items(Child(f, "rects"))) {
      const auto v = Numbers<double>(r);
      if (v.size() != 5) {
        error = "malformed rectangle in " + path;
        return false;
      }
      feature.rects.push_back(
          {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]), v[4]});
    }
    feature.tilted = Text(Child(f, "tilted")) == "1";
    out.features.push_back(std::move(feature));
  }
  // atoi turns missing text into 0, so an absent width or height is caught here.
  if (out.width < 1 || out.height < 1 || out.stages.empty()) {
    error = path + " has no window size or no stages";
    return false;
  }
  return true;
}

}  // namespace facecascade
