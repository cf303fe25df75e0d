/*
 * Fills a page's text inputs and lists from a per-site store and takes their values back when the
 * page is left. Both directions go through RunPass, which splits the view's address into site and
 * page, asks the configuration, loads the site through g_dataMgr and reads the fields with a
 * script. A fill turns matching entries into a JSON plan for a second script, which finds elements
 * by the index the first one gave them; a save updates or adds entries. StartWebAutoFill fills at
 * once and links an event object to the view for later loads; EndWebAutoFill saves, unloads the
 * store, then drops the link.
 */
#include "order/autofill/web_autofill.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "order/autofill/secret_value.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qlog/log.h"

namespace OrderProducts {

// Handed to a host's setter together with the linked object, which comes back as the untyped
// argument of its two callbacks.
CMyHTMLDocumentLoadEventSink g_sinkHelper;
// Owns the event objects, at most one for a view.
CMyEventSinkMgr g_EventMgr;

namespace {

// Longest texts a pass takes from the page, in UTF-16 units.
constexpr std::size_t kTypeLimit = 31;
// Both passes cut names the same way, so a longer name is still found again; two names alike in
// their first 63 units share an entry if their types match.
constexpr std::size_t kNameLimit = 63;
constexpr std::size_t kValueLimit = 1023;
// The part of the page's address the passes look at.
constexpr std::size_t kAddressLimit = 511;
// What one page may add to the store, and the pages a site keeps: a page cannot grow the
// store without end.
constexpr std::size_t kFieldsPerPage = 100;
// Counted over the values one save pass accepts, not over what is stored already: eight values of
// 1023 units make 8184, so a ninth of more than 8 units ends the pass.
constexpr std::size_t kValueUnitsPerPage = 8192;
// Holds back new pages only; a page the site already has is still updated.
constexpr std::size_t kPagesPerSite = 32;

// Every input and selection list of the page, in document order, with what identifies it.
constexpr char kWalkScript[] = R"(
// What the page says a field is, beside its name: its id, its labels' texts and its aria-label.
const labelOf = (e) => [e.getAttribute('id') || '', ...[...(e.labels || [])].map((l) => l.textContent),
                        e.getAttribute('aria-label') || ''].join(' ');
const out = [];
const inputs = document.getElementsByTagName('input');
for (let i = 0; i < inputs.length; ++i) {
  const e = inputs[i];
  out.push({kind: 'input', index: i, isInput: e instanceof HTMLInputElement,
            hasType: e.hasAttribute('type'), type: e.getAttribute('type') || '',
            name: e.getAttribute('name') || '', id: e.getAttribute('id') || '', label: labelOf(e),
            autocomplete: e.getAttribute('autocomplete') || (e.form && e.form.getAttribute('autocomplete')) || '',
            value: typeof e.value === 'string' ? e.value : ''});
}
const selects = document.getElementsByTagName('select');
for (let i = 0; i < selects.length; ++i) {
  const s = selects[i];
  const options = [];
  for (const c of s.children) {
    if (c instanceof HTMLOptionElement) options.push({value: c.value, selected: c.selected});
  }
  out.push({kind: 'select', index: i, name: s.name || '', label: labelOf(s), multiple: s.multiple, options: options,
            autocomplete: s.getAttribute('autocomplete') || (s.form && s.form.getAttribute('autocomplete')) || ''});
}
return out;
)";

// Applies a fill plan: inputs get their "value" attribute, lists their options' selection.
constexpr char kApplyScript[] = R"(
const steps = JSON.parse(plan);
const inputs = document.getElementsByTagName('input');
const selects = document.getElementsByTagName('select');
for (const step of steps) {
  if (step.kind === 'input') {
    const e = inputs[step.index];
    if (e) e.setAttribute('value', step.value);
  } else {
    const s = selects[step.index];
    if (!s) continue;
    let n = 0;
    for (const c of s.children) {
      if (c instanceof HTMLOptionElement) c.selected = !!step.selected[n++];
    }
  }
}
return true;
)";

// Converts before cutting because the limit counts UTF-16 units, not the bytes of the UTF-8 input.
std::u16string Cut(const std::string& utf8, std::size_t limit) {
  std::u16string text = qim::pc::ToUtf16(utf8);
  text.resize(qim::pc::Utf16PrefixLength(text, limit));
  return text;
}

// Writes the text as a JSON string with its quotes. kApplyScript hands the plan to JSON.parse,
// which would reject a bare quote, backslash or control character inside a value.
void AppendJsonString(std::string& out, const std::u16string& text) {
  out += '"';
  // Unsigned, so that the bytes of a multi-byte character (0x80 and up) do not count as negative
  // and fall into the control character branch.
  for (unsigned char c : qim::pc::ToUtf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += char(c);
    }
  }
  out += '"';
}

// One field of the page as the passes see it.
struct Field {
  bool isSelect = false;
  // Position among all elements of the same tag, counted before any are skipped, so that
  // kApplyScript reaches the same element with it.
  int index = 0;
  // The first three together identify the entry in the store; value is the current content, for a
  // list the selected values joined with '&'.
  std::u16string mainType, subType, name, value;
  std::u16string label;                      // its id and labels, which may say what a bare number is
  std::vector<std::u16string> optionValues;  // lists only
  bool multiple = false;
  bool private_ = false;  // autocomplete="off" or a payment card token (cc-...)
};

// The page's own word: "off", or a token of the card's data ("cc-number", "cc-csc", ...).
bool MarkedPrivate(const std::string& autocomplete) {
  // Lowers ASCII letters alone, which is enough for the tokens compared below.
  std::string lower;
  for (char c : autocomplete) lower += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  std::size_t at = 0;
  while (at < lower.size()) {
    // Without another separator the search gives npos, and min turns that into the end of the
    // text. "billing CC-Number" yields "billing" (0 to 7), then "cc-number" from 8, which marks
    // the field.
    const std::size_t end = std::min(lower.find_first_of(" \t\n", at), lower.size());
    const std::string_view token = std::string_view(lower).substr(at, end - at);
    if (token == "off" || token.starts_with("cc-")) return true;
    // Two separators in a row give an empty token, which matches neither test.
    at = end + 1;
  }
  return false;
}

// The page's text inputs and named lists (WalkThroughElem); false without a document.
bool WalkThroughElem(web::WebView& view, std::vector<Field>& fields) {
  const auto walked = view.CallFunction(kWalkScript);
  if (!walked || walked->kind != web::ScriptValue::Kind::kArray) return false;
  for (const web::ScriptValue& item : walked->items) {
    Field field;
    field.index = int(item.Field("index").number);
    field.private_ = MarkedPrivate(item.Field("autocomplete").string);
    field.label = Cut(item.Field("label").string, kValueLimit);
    if (item.Field("kind").string == "input") {
      if (!item.Field("isInput").boolean) {
        qlog::Warning("auto-fill: an input element that is not an HTML input");
        continue;
      }
      const std::string& type = item.Field("type").string;
      // Only text fields take part (a "type" written empty counts as text).
      if (item.Field("hasType").boolean && !type.empty() && qim_wcsicmp(qim::pc::ToUtf16(type).c_str(), u"text") != 0) {
        // Drops "password", "email" or "hidden" inputs whatever their name is; "TEXT" passes,
        // since case is ignored.
        continue;
      }
      field.mainType = u"input";
      // An input without a type is recorded as "text", so it shares its identity with one that
      // spells the type out.
      field.subType = Cut(type.empty() ? "text" : type, kTypeLimit);
      // Inputs may fall back on their id; a list without a name is skipped further down.
      const std::string& name = item.Field("name").string.empty() ? item.Field("id").string : item.Field("name").string;
      if (name.empty()) continue;
      field.name = Cut(name, kNameLimit);
      field.value = Cut(item.Field("value").string, kValueLimit);
    } else {
      if (item.Field("name").string.empty()) continue;
      field.isSelect = true;
      field.multiple = item.Field("multiple").boolean;
      field.mainType = u"select";
      // Part of the stored identity: entries of multiple lists are found only as long as this text
      // keeps its exact spelling.
      field.subType = field.multiple ? u"mutiple" : u"";
      field.name = Cut(item.Field("name").string, kNameLimit);
      std::u16string joined;
      for (const web::ScriptValue& option : item.Field("options").items) {
        const std::u16string value = qim::pc::ToUtf16(option.Field("value").string);
        // Unselected options are kept too, in the order kApplyScript counts them, because the plan
        // carries one flag for each.
        field.optionValues.push_back(value);
        if (!option.Field("selected").boolean) continue;
        // Selected "US" and "CA" become "US&CA", the form StoredListValueSelects takes apart
        // again.
        if (!joined.empty()) joined += u'&';
        joined += value;
      }
      field.value = joined.substr(0, qim::pc::Utf16PrefixLength(joined, kValueLimit));
    }
    fields.push_back(std::move(field));
  }
  return true;
}

// The page's own mark and the sensitive names are tested before the configuration, so a
// configuration cannot bring such a field back in. Without a configuration every other field takes
// part.
bool TakesPart(IConfiguration* configuration, const Field& field) {
  if (field.private_) return false;
  if (IsSensitiveField(field.mainType.c_str(), field.subType.c_str(), field.name.c_str())) return false;
  return !configuration ||
         configuration->IsNeedOperate(field.mainType.c_str(), field.subType.c_str(), field.name.c_str()) != 0;
}

// The fill decisions for the page as a plan for kApplyScript ("" when nothing changes).
std::string FillPlan(const std::vector<Field>& fields, const CDataUri& page, IConfiguration* configuration) {
  std::string plan;
  for (const Field& field : fields) {
    // A text field the page or the user filled keeps its value; lists are always set.
    if (!field.isSelect && !field.value.empty()) continue;
    if (!TakesPart(configuration, field) || field.name.empty()) continue;
    const CDataAutoFill* entry =
        page.GetDataAutoFillByIdentity(field.mainType.c_str(), field.subType.c_str(), field.name.c_str());
    if (!entry || !entry->GetValue()) continue;
    // The first step opens the array, later ones add a comma, and the return closes it, so the
    // plan is either empty or a whole array: [{"kind":"input","index":0,"value":"Ada"}].
    plan += plan.empty() ? "[" : ",";
    if (!field.isSelect) {
      plan += "{\"kind\":\"input\",\"index\":" + std::to_string(field.index) + ",\"value\":";
      AppendJsonString(plan, entry->GetValue());
      plan += "}";
      continue;
    }
    plan += "{\"kind\":\"select\",\"index\":" + std::to_string(field.index) + ",\"selected\":[";
    // One flag for each option in page order: stored "US&MX" against US, CA, MX gives
    // [true,false,true].
    for (std::size_t i = 0; i < field.optionValues.size(); ++i) {
      if (i) plan += ",";
      plan += StoredListValueSelects(entry->GetValue(), field.optionValues[i]) ? "true" : "false";
    }
    plan += "]}";
  }
  return plan.empty() ? plan : plan + "]";
}

// Updates entries the page has and adds the others. A field that is skipped here leaves an entry
// stored earlier as it was.
void RememberFields(const std::vector<Field>& fields, CDataUri& page, IConfiguration* configuration) {
  // Needs a loop of its own: a card number may stand after the field being judged, and it may sit
  // in a field that TakesPart refuses.
  bool pageHasCardNumber = false;
  for (const Field& field : fields) pageHasCardNumber = pageHasCardNumber || IsCardNumber(field.value);
  std::size_t units = 0;
  for (const Field& field : fields) {
    if (!TakesPart(configuration, field) || field.name.empty()) continue;
    if (IsSecretValue(field.value, pageHasCardNumber, field.name + u' ' + field.label)) continue;
    units += field.value.size();
    // The field that crosses the limit is already counted, so neither it nor any field after it is
    // stored in this pass.
    if (units > kValueUnitsPerPage) break;
    CDataAutoFill* entry =
        page.GetDataAutoFillByIdentity(field.mainType.c_str(), field.subType.c_str(), field.name.c_str());
    if (entry) {
      entry->SetValue(field.value.c_str());
      continue;
    }
    // Goes on instead of stopping, since later fields may still match entries that can be updated.
    if (page.EntryCount() >= kFieldsPerPage) continue;
    auto made = std::make_unique<CDataAutoFill>();
    made->SetMainType(field.mainType.c_str());
    made->SetSubType(field.subType.c_str());
    made->SetName(field.name.c_str());
    made->SetValue(field.value.c_str());
    page.InsertAutoFillObject(std::move(made));
  }
}

enum class Pass { kFill, kSave };

// Runs one pass for the view's current address. 0 means no view, no address or one that cannot be
// split; 1 says nothing about whether a field changed, as it is also returned for a page the
// configuration leaves out.
int RunPass(web::WebView* view, IConfiguration* configuration, Pass pass) {
  if (!view) return 0;
  std::u16string address = GetDocSiteUri(view);
  if (address.empty()) return 0;
  address.resize(qim::pc::Utf16PrefixLength(address, kAddressLimit));
  std::u16string siteName, pageName;
  if (!ParseDocumentUrl(address.c_str(), siteName, pageName)) return 0;
  if (siteName.empty() || pageName.empty()) return 1;
  if (configuration &&
      (!configuration->InitSiteConfig(siteName.c_str()) || !configuration->IsUriInConfig(pageName.c_str()))) {
    return 1;
  }
  if (CDataSite* site = g_dataMgr.LoadSiteData(siteName.c_str())) {
    CDataUri* page = site->GetDataUriByName(pageName.c_str());
    // Only a save creates a page record; a fill for an unknown page has nothing to offer and does
    // not even run the walk script.
    if (pass == Pass::kSave && !page && site->PageCount() < kPagesPerSite) {
      auto made = std::make_unique<CDataUri>(pageName.c_str());
      // Taken before the move, which leaves made empty.
      page = made.get();
      site->InsertUriObject(std::move(made));
    }
    std::vector<Field> fields;
    if (page && WalkThroughElem(*view, fields)) {
      if (pass == Pass::kSave) {
        RememberFields(fields, *page, configuration);
      } else if (const std::string plan = FillPlan(fields, *page, configuration); !plan.empty()) {
        // The plan travels as an argument, not as script text, and its indexes count on the page
        // being as the walk just saw it.
        view->CallFunction(kApplyScript, {{"plan", plan}});
      }
    }
  }
  if (configuration) configuration->UninitSiteConfig();
  return 1;
}

}  // namespace

// Compares the option with each '&' part of the stored text, ignoring case: "US&CA" is tried as
// "US", then "CA".
bool StoredListValueSelects(std::u16string_view stored, std::u16string_view optionValue) {
  std::size_t start = 0;
  // With <= an empty stored text still gives one empty part, which selects an option whose value
  // is empty.
  while (start <= stored.size()) {
    std::size_t end = stored.find(u'&', start);
    if (end == std::u16string_view::npos) end = stored.size();
    // Copied because qim_wcsicmp gets a bare pointer and a view into the middle of the text has no
    // closing zero.
    const std::u16string part(stored.substr(start, end - start));
    if (qim_wcsicmp(part.c_str(), std::u16string(optionValue).c_str()) == 0) return true;
    start = end + 1;
  }
  return false;
}

int ParseDocumentUrl(const char16_t* address, std::u16string& site, std::u16string& page) {
  if (!address) return 0;
  const std::u16string_view text(address);
  const std::size_t scheme = text.find(u"://");
  if (scheme == std::u16string_view::npos) return 0;
  const std::size_t hostStart = scheme + 3;
  const std::size_t slash = text.find(u'/', hostStart);
  std::u16string_view authority =
      text.substr(hostStart, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - hostStart);
  // A user name or password in the address is no part of the site's name (nor its file's).
  if (const std::size_t at = authority.rfind(u'@'); at != std::u16string_view::npos) authority.remove_prefix(at + 1);
  site.assign(authority);
  if (slash == std::u16string_view::npos) {
    page = u"/";
  } else {
    // The query is dropped, so addresses that differ only there share one page record.
    const std::size_t query = text.find(u'?', slash);
    page.assign(text.substr(slash, query == std::u16string_view::npos ? std::u16string_view::npos : query - slash));
  }
  return 1;
}

std::u16string GetDocSiteUri(web::WebView* view) {
  return view ? qim::pc::ToUtf16(view->Uri()) : std::u16string();
}

int OnDocumentLoaded(web::WebView* view, IConfiguration* configuration) {
  return RunPass(view, configuration, Pass::kFill);
}

// Has to run while the page being left is still in the view, because the walk reads its live
// values.
int OnBeforeNavigate(web::WebView* view, IConfiguration* configuration) {
  return RunPass(view, configuration, Pass::kSave);
}

void OPRWebAutoFill::LoadFinished() {
  OnDocumentLoaded(m_pWebView, m_pIConf);
}
void OPRWebAutoFill::LoadStarted() {
  OnBeforeNavigate(m_pWebView, m_pIConf);
}
// Every frame's load counts, not only the main frame's.
void OPRWebAutoFill::SubframeFinished() {
  OnDocumentLoaded(m_pWebView, m_pIConf);
}
// No frame is passed along: the save works with the address and document the view gives.
void OPRWebAutoFill::SubframeLeaving() {
  OnBeforeNavigate(m_pWebView, m_pIConf);
}

// The object must be the OPRWebAutoFill that StartWebAutoFill gave the setter; the cast cannot
// check it. The call below is qualified because this member hides the free function of the same
// name.
void CMyHTMLDocumentLoadEventSink::OnDocumentLoaded(void* object) {
  if (auto* fill = static_cast<OPRWebAutoFill*>(object))
    OrderProducts::OnDocumentLoaded(fill->getPWebViewRef(), fill->getPIConf());
}

void CMyHTMLDocumentLoadEventSink::OnBeforeNavigate(void* object) {
  if (auto* fill = static_cast<OPRWebAutoFill*>(object))
    OrderProducts::OnBeforeNavigate(fill->getPWebViewRef(), fill->getPIConf());
}

// Takes ownership even when it returns 0: a refused object is destroyed and an existing link stays
// as it is.
int CMyEventSinkMgr::AddSinkLink(std::unique_ptr<OPRWebAutoFill> object, web::WebView* view) {
  if (!object || !view || m_links.count(view)) return 0;
  m_links.emplace(view, std::move(object));
  return 1;
}

std::unique_ptr<OPRWebAutoFill> CMyEventSinkMgr::RemoveSinkLink(web::WebView* view) {
  const auto found = m_links.find(view);
  if (found == m_links.end()) return nullptr;
  // Moved out before the erase, which would otherwise destroy the object along with its map node.
  std::unique_ptr<OPRWebAutoFill> object = std::move(found->second);
  m_links.erase(found);
  return object;
}

// The pointer is borrowed and ends with the link unless the caller of RemoveSinkLink keeps the
// object.
OPRWebAutoFill* CMyEventSinkMgr::Find(web::WebView* view) const {
  const auto found = m_links.find(view);
  return found == m_links.end() ? nullptr : found->second.get();
}

std::unique_ptr<OPRWebAutoFill> SetupEventCallbacksFor(web::WebView* view, FPSetDocLoadEventSink setter,
                                                       IConfiguration* configuration) {
  if (!view) return nullptr;
  auto object = std::make_unique<OPRWebAutoFill>();
  object->setContext(setter, configuration, view);
  // Without a setter the view reports to the object directly through a raw pointer, so the object
  // has to outlive that registration.
  if (!setter) view->SetListener(object.get());
  return object;
}

// The listener is cleared first; the object dies when this function's parameter goes.
void CleanEventCallbacksFor(std::unique_ptr<OPRWebAutoFill> object) {
  if (object && !object->getContext() && object->getPWebViewRef()) object->getPWebViewRef()->SetListener(nullptr);
}

int StartWebAutoFill(web::WebView* view, IConfiguration* configuration, FPSetDocLoadEventSink setter, void* context) {
  if (!view) return 0;
  // Done before linking, as the document may have finished loading before the host called.
  OnDocumentLoaded(view, configuration);
  // A view linked before keeps its object; the host gets that one.
  if (!g_EventMgr.Find(view)) g_EventMgr.AddSinkLink(SetupEventCallbacksFor(view, setter, configuration), view);
  // Runs on each start, also for a view linked earlier, whose object keeps the configuration it
  // was first given.
  if (setter) setter(&g_sinkHelper, g_EventMgr.Find(view), context);
  return 1;
}

// The order matters: the save pass puts the last values into the loaded site before it is
// unloaded, and the link goes last. A view without a link gives 0 although both earlier steps ran.
int EndWebAutoFill(web::WebView* view, IConfiguration* configuration) {
  if (!view) return 0;
  OnBeforeNavigate(view, configuration);
  g_dataMgr.UnloadSiteData();
  std::unique_ptr<OPRWebAutoFill> object = g_EventMgr.RemoveSinkLink(view);
  if (!object) return 0;
  CleanEventCallbacksFor(std::move(object));
  return 1;
}

}  // namespace OrderProducts
