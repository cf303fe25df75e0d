/*
 * Drives the media service through its public interface against a test host that keeps two
 * records: the calls made on the browser component, as short text lines, and the messages that
 * reached the window. A test builds a host with a chosen browser setup, creates a service from it,
 * starts the browser and then compares return values, calls and messages. The call list is cleared
 * where earlier calls would mix with the ones under test. Work that goes through the message loop
 * is checked after the host is pumped or the virtual clock is advanced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "qim/pc/utf.h"
#include "qim/scroll_bar.h"
#include "qim/timer.h"
#include "solvik/create_media_service.h"
#include "solvik_test_host.h"

namespace solvik::testing {
namespace {

using Lines = std::vector<std::string>;

// The tests rely on this folder showing exactly five pictures, image01.jpg to image05.jpg, so
// adding a picture here changes the expected counts.
const std::string kSlope = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope";

// Resolves links and dot parts, so that two spellings of one folder compare equal; the path need
// not exist in full.
std::string Canonical(const std::string& path) {
    return std::filesystem::weakly_canonical(path).string();
}

std::u16string U16(const std::string& text) {
    return qim::pc::ToUtf16(text);
}

// Releases the service at the end of a test.
struct Service {
    // Holds one reference, so a copy of this struct would release it twice. The tests declare it
    // after the host, which makes the release run while the host still exists.
    IDRMediaService* p;
    ~Service() {
        if (p) p->Release();
    }
    IDRMediaService* operator->() const { return p; }
};

TEST(MediaServiceCreation, ExportAnswersWithTheMediaServiceCodes) {
    SolvikHost host(NoBrowser());
    ASSERT_NE(host.Export(), nullptr) << qim::pc::QimLastLibraryError();
    // An interface id serves as the wrong class id: a well-formed GUID that simply is not the
    // class.
    const GUID otherClass = IID_IDRMediaService;
    struct Case {
        const char* what;
        GUID classId, interfaceId;
        bool nullOut;
        int32_t result;
    };
    // The first row breaks two rules at once and expects DR_E_POINTER, which fixes the order of
    // the checks: the out pointer comes before the class id.
    const Case cases[] = {
        {"null out before the class", otherClass, IID_IDRMediaService, true, DR_E_POINTER},
        {"null out with the class", CLSID_MediaService, IID_IDRMediaService, true, DR_E_POINTER},
        {"another class", otherClass, IID_IDRMediaService, false, DR_E_NOINTERFACE},
        {"another interface", CLSID_MediaService, CLSID_MediaService, false, DR_E_NOINTERFACE},
        {"the service", CLSID_MediaService, IID_IDRMediaService, false, DR_S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The function exported by the library and the one linked into the test must give the same
        // answers.
        for (auto create : {host.Export(), &CreateMediaService}) {
            void* out = nullptr;
            EXPECT_EQ(c.result, create(c.classId, c.interfaceId, c.nullOut ? nullptr : &out));
            // A failed call must leave the out pointer null, and a successful one must fill it.
            EXPECT_EQ(c.result == DR_S_OK, out != nullptr);
            if (out) {
                EXPECT_EQ(0, static_cast<IDRMediaService*>(out)->Release())
                    << "the caller held the only reference";
            }
        }
        EXPECT_EQ(0, MediaServiceInstances()) << "no object is left alive";
    }
}

TEST(MediaServiceCreation, QueryInterfaceServesOnlyTheServiceInterface) {
    void* out = nullptr;
    ASSERT_EQ(DR_S_OK, CreateMediaService(CLSID_MediaService, IID_IDRMediaService, &out));
    auto* service = static_cast<IDRMediaService*>(out);
    // Starts as null and must still be null after the refused query, so a caller cannot pick up a
    // pointer together with an error code.
    void* again = nullptr;
    EXPECT_EQ(DR_E_NOINTERFACE, service->QueryInterface(CLSID_MediaService, &again));
    EXPECT_EQ(nullptr, again);
    EXPECT_EQ(DR_S_OK, service->QueryInterface(IID_IDRMediaService, &again));
    EXPECT_EQ(out, again);
    // The successful query added a second reference, so the first release answers 1 and the
    // second, which destroys the object, answers 0.
    EXPECT_EQ(1, service->Release());
    EXPECT_EQ(0, service->Release());
    EXPECT_EQ(0, MediaServiceInstances());
}

TEST(MediaServiceWithoutBrowser, EverythingAnswersItsFailureValue) {
    SolvikHost host(NoBrowser());
    Service service{host.Create()};
    ASSERT_NE(service.p, nullptr);
    PathList list;
    // The failed start must leave the object usable: the calls below run on a service that has no
    // browser and must answer instead of crashing.
    EXPECT_EQ(0, service->InitMediaService(&host.GetWindow(), u"Quillora", 0));
    EXPECT_EQ(0, service->Show(true));
    EXPECT_EQ(0, service->GetSelectedPictures(&PathList::Add, &list));
    EXPECT_EQ(0, service->GetFolderPicturesInSort(&PathList::Add, &list));
    EXPECT_EQ(0, service->RegisterSetSelectedCallBack());
    EXPECT_EQ(0, service->QueryFileID(u"/x.jpg"));
    EXPECT_EQ(0, service->AllowInsertToLibrary(u"/x.jpg"));
    EXPECT_EQ(0, service->GetDragDropFormat());
    EXPECT_EQ(0, service->GetThumbnailInfo(nullptr, nullptr));
    EXPECT_EQ(0, service->SetGategory(0));
    // For SetFolder 1 means failure and 0 success, the reverse of most calls here;
    // UninitMediaService answers 1 even though there was nothing to shut down.
    EXPECT_EQ(1, service->SetFolder(u"/tmp"));
    EXPECT_EQ(1, service->UninitMediaService());
    EXPECT_TRUE(list.paths.empty());
    EXPECT_EQ(0, host.GetHostPanel().ChildCount()) << "no browser view";
}

TEST(MediaServiceStart, TheBrowserShippedWithTheApplicationStartsWhenNoneIsInstalled) {
    SolvikHost host(OnlyTheShippedBrowser());
    Service service{host.Create()};
    EXPECT_EQ(1, service->InitMediaService(&host.GetWindow(), u"Quillora", 0));
    // The tests take a recorded call beginning with B3 as the sign that the browser was started,
    // and an empty list as proof that it was not.
    EXPECT_FALSE(host.CallsStartingWith("B3").empty()) << "the browser started";
}

TEST(MediaServiceStart, InitRecordCarriesTheHostAndItsFolders) {
    SolvikHost host;
    Service service{host.Create()};
    ASSERT_EQ(1, service->InitMediaService(&host.GetWindow(), u"Quillora", 0));
    const std::string bytes = host.InitRecordBytes();
    // The test reads the record by byte offset, so a changed field size or order in the record
    // shows up here as a failure.
    ASSERT_EQ(3696u, bytes.size());
    // Copies the bytes out instead of casting the pointer, because a string's data carries no
    // promise of alignment for wider types.
    auto word = [&](size_t at) {
        uint32_t w;
        std::memcpy(&w, bytes.data() + at, 4);
        return w;
    };
    // Reads UTF-16 units up to the first zero unit, or to the end of the record if there is none.
    auto text = [&](size_t at) {
        std::u16string t;
        for (size_t i = at; i + 1 < bytes.size(); i += 2) {
            char16_t c;
            std::memcpy(&c, bytes.data() + i, 2);
            if (!c) break;
            t += c;
        }
        return qim::pc::ToUtf8(t);
    };
    qim::Window* window = nullptr;
    // The window pointer follows two 4-byte words; with 8-byte pointers it fills bytes 8 to 15 and
    // the title starts at 16.
    std::memcpy(&window, bytes.data() + 8, sizeof window);
    const std::string contents = Canonical(std::string(QUILLORA_APP) + "/Contents") + "/";
    EXPECT_EQ(3696u, word(0));
    EXPECT_EQ(0u, word(4));
    EXPECT_EQ(&host.GetWindow(), window);
    // Each text field takes 520 bytes, that is 260 units or 259 characters and a zero: 16 + 520 =
    // 536, 536 + 520 = 1056, and so on up to 2096.
    EXPECT_EQ("Quillora", text(16));
    EXPECT_EQ(host.UserSupport() + "/Zovanta/Quillora5", text(536));
    EXPECT_TRUE(std::filesystem::is_directory(text(536))) << "the data folder was made";
    EXPECT_EQ(contents, Canonical(text(1056)) + "/");
    // The comparison above adds its own slash to both sides, so the slash at the end of the stored
    // folder needs this separate check. The configuration path below is formed by plain joining
    // and depends on it.
    EXPECT_EQ('/', text(1056).back());
    EXPECT_EQ("QUVConfigure.xml", text(1576));
    EXPECT_EQ(0u, word(2096));
    EXPECT_EQ(0xFFFFu, word(2100));
    EXPECT_EQ(0u, word(2104));
    EXPECT_EQ(text(1056) + "QUVBrowserConfig.xml", text(2108));
    // The last text field ends at 2108 + 520 = 2628, which leaves 1068 bytes that must all be
    // zero.
    EXPECT_EQ(std::string(3696 - 2628, '\0'), bytes.substr(2628))
        << "the five words and the tail stay zero";
}

TEST(MediaServiceStart, HandlersAndCallbackComeAndGoInOrder) {
    SolvikHost host;
    Service service{host.Create()};
    // A null title is accepted; the start must succeed without one.
    ASSERT_EQ(1, service->InitMediaService(&host.GetWindow(), nullptr, 0));
    // The recorded callback line contains the service's address as text, so the expected line is
    // built with the same format.
    char object[32];
    std::snprintf(object, sizeof object, "%p",
                  static_cast<void*>(service.p));  // the service is its first base
    // The filter matches by prefix: "F1" catches both F14, which adds a handler, and F15, which
    // removes one, so a stray removal during the start would show as well.
    EXPECT_EQ((Lines{"F14 133", "F14 32", "F14 40"}), host.CallsStartingWith("F1"));
    EXPECT_EQ((Lines{std::string("IF3 3 24 1 callback ") + object}), host.CallsStartingWith("IF3"));
    host.ClearCalls();
    EXPECT_EQ(1, service->UninitMediaService());
    // The same three codes must be removed as were added; a handler left behind could be called
    // for a service that no longer exists.
    EXPECT_EQ((Lines{"F15 133", "F15 32", "F15 40"}), host.CallsStartingWith("F1"));
    // Differs from the line at the start only in the flag, 0 for 1: the callback is switched off
    // for the same object it was switched on for.
    EXPECT_EQ((Lines{std::string("IF3 3 24 0 callback ") + object}), host.CallsStartingWith("IF3"));
    EXPECT_EQ((Lines{"B4"}), host.CallsStartingWith("B4"));
    EXPECT_EQ(0, service->Show(true)) << "no browser after un-initialising";
    host.ClearCalls();
    // The same object must be able to start again after a shutdown, and it has to add its handlers
    // anew because the shutdown removed them.
    EXPECT_EQ(1, service->InitMediaService(&host.GetWindow(), nullptr, 0))
        << "a second start reuses the bundle";
    EXPECT_EQ((Lines{"F14 133", "F14 32", "F14 40"}), host.CallsStartingWith("F1"));
}

TEST(MediaServiceStart, BrowserThatCannotStartLeavesTheHostInFolderMode) {
    struct Case {
        const char* what;
        HostSetup setup;
    };
    const Case cases[] = {
        {"failing start", WithBrowserEnv({{"QUILLORA_BROWSER_FAIL_START", "1"}})},
        {"no bundle", NoBrowser()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SolvikHost host(c.setup);
        Service service{host.Create()};
        EXPECT_EQ(0, service->InitMediaService(&host.GetWindow(), u"Quillora", 0));
        PathList list;
        EXPECT_EQ(0, service->GetSelectedPictures(&PathList::Add, &list));
    }
    // This host has a working browser, so the only thing that can make the start fail is the
    // window, which was constructed but never opened. The check must come before the browser is
    // started.
    SolvikHost host;
    Service service{host.Create()};
    qim::Window closed;
    EXPECT_EQ(0, service->InitMediaService(&closed, u"Quillora", 0)) << "a window that is not open";
    EXPECT_TRUE(host.CallsStartingWith("B3").empty());
}

TEST(MediaServiceStart, OverlongFolderPathsAreNeverCut) {
    // Each folder name stays below the usual limit of 255 bytes for one name, so only the total
    // length of the path is too long.
    const std::string deep = std::string(240, 'd');
    platform::mac::testing::ScratchFolder scratch;
    // Five names of 240 and four slashes give 1204 bytes even without the scratch folder, well
    // over 1023.
    const std::string local = scratch / (deep + "/" + deep + "/" + deep + "/" + deep + "/" + deep);
    struct Case {
        const char* what;
        const char* variable;
        std::string value;
    };
    // Two names and a slash already make 481 characters, more than the 259 that fit in a text
    // field of the init record. A cut path would name a different folder, so the start has to fail
    // instead.
    const Case cases[] = {
        {"user data folder over 259 characters", "XDG_DATA_HOME", scratch / (deep + "/" + deep)},
        {"local support folder over 1023 bytes", "QUILLORA_LOCAL_SUPPORT", local},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SolvikHost host;
        // Set after the host is built and before the service starts, and restored before the host
        // is destroyed.
        platform::mac::testing::ScopedEnv change(c.variable, c.value);
        Service service{host.Create()};
        EXPECT_EQ(0, service->InitMediaService(&host.GetWindow(), u"Quillora", 0));
        EXPECT_TRUE(host.CallsStartingWith("B3").empty()) << "the browser never starts";
    }
}

TEST(MediaServiceBrowsing, ShowFalseNeverAsksForTheAfterShowSlot) {
    SolvikHost host;
    Service service{host.Create()};
    ASSERT_EQ(1, service->InitMediaService(&host.GetWindow(), nullptr, 0));
    host.ClearCalls();
    EXPECT_EQ(1, service->Show(false));
    // The prefix "B" lists every recorded browser call, so an unwanted B15 would appear here. The
    // first number after B5 carries the show flag.
    EXPECT_EQ((Lines{"B5 0 0 0"}), host.CallsStartingWith("B"));
    host.ClearCalls();
    EXPECT_EQ(1, service->Show(true));
    EXPECT_EQ((Lines{"B5 1 0 0", "B15"}), host.CallsStartingWith("B"));
}

TEST(MediaServiceBrowsing, ListsSkipItemsWithoutAPath) {
    // Three entries are selected but two paths are expected back: the "-" entry is the item
    // without a path.
    SolvikHost host(WithBrowserEnv({{"QUILLORA_BROWSER_SELECT", "0,1,-"}}));
    Service service{host.Create()};
    ASSERT_EQ(1, host.StartBrowser(service.p));
    PathList selected, folder;
    EXPECT_EQ(2, service->GetSelectedPictures(&PathList::Add, &selected));
    EXPECT_EQ((Lines{kSlope + "/image01.jpg", kSlope + "/image02.jpg"}), selected.paths);
    EXPECT_EQ(5, service->GetFolderPicturesInSort(&PathList::Add, &folder));
    ASSERT_EQ(5u, folder.paths.size());
    EXPECT_EQ(kSlope + "/image05.jpg", folder.paths[4]);
    // The count must be the same with and without a callback, so a caller can ask for the number
    // first.
    EXPECT_EQ(2, service->GetSelectedPictures(nullptr, nullptr)) << "counting needs no callback";
    EXPECT_EQ(1, service->GetThumbnailInfo(nullptr, nullptr));
}

TEST(MediaServiceBrowsing, NamesThatAreNoUtf8AreListedShownAndLeadBackToTheFile) {
    platform::mac::testing::ScratchFolder pictures;
    const Lines names = {"caf\xE9.jpg", "plain.jpg",
                         "\x82\xA0\x82\xA2.jpg"};  // Latin-1, ASCII, Shift-JIS
    // The files are real pictures under odd names, so the name is the only thing that can cause
    // trouble.
    for (const std::string& name : names)
        std::filesystem::copy_file(kSlope + "/image01.jpg", pictures / name);
    HostSetup setup;
    setup.pictures = pictures.path();
    SolvikHost host(setup);
    Service service{host.Create()};
    ASSERT_EQ(1, host.StartBrowser(service.p));
    PathList folder;
    ASSERT_EQ(3, service->GetFolderPicturesInSort(&PathList::Add, &folder));
    for (const std::string& path : folder.paths)
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    Lines listed;
    for (const std::string& path : folder.paths)
        listed.push_back(std::filesystem::path(path).filename().string());
    // Both lists are sorted the same way, so the test does not depend on the order in which the
    // service lists these names.
    std::sort(listed.begin(), listed.end());
    Lines expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, listed);
    // A click hands the host the same path, and the cell shows the name with U+FFFD.
    ASSERT_TRUE(host.ClickCell(0));
    // Lets a message that is still waiting in the loop arrive before the messages are counted.
    host.Pump();
    const auto clicks = host.MessagesOf(MediaFileClickedMessage);
    ASSERT_EQ(1u, clicks.size());
    std::string clicked;
    // The same UTF-16 text is converted twice: Utf16ToPath must give back the original bytes of
    // the file name, while ToUtf8 gives the readable form with U+FFFD. The last check needs a name
    // that is not UTF-8 in the first cell, so plain.jpg must not sort first.
    ASSERT_TRUE(qim::pc::Utf16ToPath(clicks[0].path, clicked));
    EXPECT_TRUE(std::filesystem::is_regular_file(clicked)) << clicked;
    EXPECT_NE(qim::pc::ToUtf8(clicks[0].path).find("\uFFFD"), std::string::npos);
}

TEST(MediaServiceBrowsing, CategoriesAndFolders) {
    platform::mac::testing::ScratchFolder videos;
    platform::mac::testing::WriteText(videos / "clip.mp4", "not really a video");
    SolvikHost host(WithBrowserEnv({{"XDG_VIDEOS_DIR", videos.path()}}));
    Service service{host.Create()};
    ASSERT_EQ(1, host.StartBrowser(service.p));
    // The name alone is 1031 characters long, before the switch and the quotes of the command are
    // added.
    const std::string longFolder = "/" + std::string(1030, 'f');
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t result;
        Lines calls;   // of the browser's command slots
        size_t scans;  // folder scans reported to the window
        int32_t displayed;
    };
    // The cases share one service and run in order, so each displayed count builds on the case
    // before: the unknown category leaves the one video in place, and the refused folders leave
    // the 0 of the accepted one. A folder is passed inside quotes in a command line; a quote in
    // its name would end it early and turn the rest into further switches, so such a name must be
    // refused without sending any command.
    const Case cases[] = {
        {"photos",
         [&] { return service->SetGategory(0); },
         0,
         {"IF3 4 14C22222-2218-408f-8AB7-A609A38847CB"},
         1,
         5},
        {"videos",
         [&] { return service->SetGategory(1); },
         0,
         {"IF3 4 D659C1A1-45CD-4347-A0BB-44619C33920A"},
         1,
         1},
        {"no such category", [&] { return service->SetGategory(2); }, 0, {}, 0, 1},
        {"a folder",
         [&] { return service->SetFolder(U16(kSlope).c_str()); },
         0,
         {"X18 -full \"" + kSlope + "\""},
         1,
         0},
        {"a quote in the folder",
         [&] { return service->SetFolder(u"/tmp/a\" -x \"b"); },
         1,
         {},
         0,
         0},
        {"a command over the buffer",
         [&] { return service->SetFolder(U16(longFolder).c_str()); },
         1,
         {},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.ClearCalls();
        // Messages add up over the cases, so each case looks at the difference rather than the
        // total.
        const size_t before = host.MessagesOf(ScanFolderCompleteMessage).size();
        EXPECT_EQ(c.result, c.call());
        Lines commands = host.CallsStartingWith("IF3");
        // IF3 lines are collected before X18 lines whatever their real order, so the list proves
        // which commands were sent but not how the two kinds interleave.
        for (const std::string& line : host.CallsStartingWith("X18")) commands.push_back(line);
        EXPECT_EQ(c.calls, commands);
        host.Pump();
        EXPECT_EQ(c.scans, host.MessagesOf(ScanFolderCompleteMessage).size() - before);
        EXPECT_EQ(c.displayed, service->GetFolderPicturesInSort(nullptr, nullptr));
    }
}

TEST(MediaServiceBrowsing, LibraryIdsComeFromBeginAddEnd) {
    SolvikHost host;
    Service service{host.Create()};
    ASSERT_EQ(1, host.StartBrowser(service.p));
    const std::string photo = kSlope + "/image03.jpg";
    host.ClearCalls();
    EXPECT_EQ(1, service->QueryFileID(U16(photo).c_str()));
    // An unknown file is looked up with L31, added between L18 and L21, and then looked up again
    // to get its new id.
    EXPECT_EQ((Lines{"L31 " + photo, "L18", "L20 544 1 5152 " + photo, "L21", "L31 " + photo}),
              host.CallsStartingWith("L"));
    host.ClearCalls();
    EXPECT_EQ(1, service->QueryFileID(U16(photo).c_str())) << "known files keep their id";
    EXPECT_EQ((Lines{"L31 " + photo}), host.CallsStartingWith("L"));
    // Ids are handed out in order: the second file added gets 2, while the first keeps 1.
    EXPECT_EQ(2, service->QueryFileID(U16(kSlope + "/image04.jpg").c_str()));

    Tarvel::TVL_RATING_TYPE2 rating = Tarvel::TVL_RATING_NONE;
    EXPECT_EQ(0, service->AddRating(U16(photo).c_str(), Tarvel::TVL_RATING_FOUR));
    // The rating comes back twice, as the return value and through the pointer; the variable
    // starts as none, so the next check proves that it was written.
    EXPECT_EQ(Tarvel::TVL_RATING_FOUR, service->QueryRating(U16(photo).c_str(), &rating));
    EXPECT_EQ(Tarvel::TVL_RATING_FOUR, rating);
    EXPECT_EQ(1, service->AllowInsertToLibrary(U16(photo).c_str()));
    EXPECT_EQ(0, service->AllowInsertToLibrary(u"/no/such/file.jpg"));
}

TEST(MediaServiceBrowsing, MissingInterfacesGiveFailureValues) {
    struct Case {
        const char* without;
        std::function<int32_t(IDRMediaService*)> call;
        int32_t result;
    };
    // Each row names an interface the browser withholds and a call that needs or must survive
    // without it. The expected failure value is 1 for SetFolder and 0 for the others; two rows
    // expect 1 as success.
    const Case cases[] = {
        {"selector", [](IDRMediaService* s) { return s->RegisterSetSelectedCallBack(); }, 0},
        {"display", [](IDRMediaService* s) { return s->RegisterSetSelectedCallBack(); }, 0},
        {"command", [](IDRMediaService* s) { return s->SetFolder(u"/tmp"); }, 1},
        {"framework", [](IDRMediaService* s) { return s->SetFolder(u"/tmp"); }, 1},
        {"framework", [](IDRMediaService* s) { return s->GetDragDropFormat(); }, 0},
        {"enumerator",
         [](IDRMediaService* s) { return s->GetFolderPicturesInSort(nullptr, nullptr); }, 0},
        {"enumerator", [](IDRMediaService* s) { return s->GetThumbnailInfo(nullptr, nullptr); }, 0},
        {"library2", [](IDRMediaService* s) { return s->QueryFileID(u"/tmp/a.jpg"); }, 0},
        {"rating", [](IDRMediaService* s) { return s->AllowInsertToLibrary(u"/tmp/a.jpg"); }, 0},
        {"library3", [](IDRMediaService* s) { return s->AllowInsertToLibrary(u"/tmp/a.jpg"); }, 0},
        {"library2",
         [](IDRMediaService* s) {
             // Uses a picture that exists, because a missing file is answered with 0 for its own
             // reason.
             return s->AllowInsertToLibrary(U16(kSlope + "/image01.jpg").c_str());
         },
         1},
        {"interfunction",
         [](IDRMediaService* s) { return s->InitMediaService(nullptr, nullptr, 0); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.without);
        SolvikHost host(WithBrowserEnv({{"QUILLORA_BROWSER_WITHOUT", c.without}}));
        Service service{host.Create()};
        // The start must succeed whichever interface is missing, so the gap shows only when a call
        // needs it. The last case therefore starts a service that is already running, with a null
        // window, and still gets 1.
        ASSERT_EQ(1, service->InitMediaService(&host.GetWindow(), nullptr, 0));
        EXPECT_EQ(c.result, c.call(service.p));
    }
}

TEST(MediaServiceClicks, ClickReachesTheWindowWithThePath) {
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "from the browser's thread" : "on the UI thread");
        HostSetup setup;
        // Makes the browser report from a thread of its own; the checks are the same for both
        // runs, so the host must not notice a difference.
        if (threaded) setup.browserEnv = {{"QUILLORA_BROWSER_THREAD", "1"}};
        SolvikHost host(setup);
        Service service{host.Create()};
        ASSERT_EQ(1, host.StartBrowser(service.p));
        ASSERT_TRUE(host.ClickCell(1));
        host.Pump();
        const auto clicks = host.MessagesOf(MediaFileClickedMessage);
        ASSERT_EQ(1u, clicks.size()) << "once";
        EXPECT_EQ(U16(kSlope + "/image02.jpg"), clicks[0].path);
        EXPECT_EQ(1, clicks[0].lparam) << "the file became selected";
        // Whichever thread reported the click, the window must receive the message on the thread
        // that runs the test and the loop.
        EXPECT_EQ(std::this_thread::get_id(), clicks[0].thread);
        PathList selected;
        EXPECT_EQ(1, service->GetSelectedPictures(&PathList::Add, &selected));

        // Scans were already reported during the start, so the test expects exactly one more than
        // before.
        const size_t scans = host.MessagesOf(ScanFolderCompleteMessage).size();
        service->SetGategory(0);
        host.Pump();
        const auto scanned = host.MessagesOf(ScanFolderCompleteMessage);
        ASSERT_EQ(scans + 1, scanned.size()) << "a folder scan is reported once";
        EXPECT_EQ(std::this_thread::get_id(), scanned.back().thread);
    }
}

TEST(MediaServiceClicks, NoClickMessagesWithoutRegistrationOrAfterUninit) {
    SolvikHost host(WithBrowserEnv({{"QUILLORA_BROWSER_LATE_CLICK", kSlope + "/image01.jpg"}}));
    Service service{host.Create()};
    // Starts the browser step by step instead of through StartBrowser, which would leave clicks
    // registered.
    ASSERT_EQ(1, service->InitMediaService(&host.GetWindow(), nullptr, 0));
    service->LoadMediaService(&host.GetHostPanel());
    service->Show(true);
    ASSERT_TRUE(host.ClickCell(0));
    host.Pump();
    EXPECT_TRUE(host.MessagesOf(MediaFileClickedMessage).empty()) << "nobody registered for clicks";
    // Registering now gives the late click a way to the window, so the empty list below shows that
    // the shutdown closed it.
    ASSERT_EQ(1, service->RegisterSetSelectedCallBack());
    EXPECT_EQ(1, service->UninitMediaService());  // the browser reports a click while shutting down
    // Without this, a click message still waiting in the loop would go unnoticed.
    host.Pump();
    EXPECT_TRUE(host.MessagesOf(MediaFileClickedMessage).empty());
    EXPECT_EQ(0, host.GetHostPanel().ChildCount()) << "the view left the host panel";
}

TEST(MediaServiceClicks, DoubleClickRunsTheRouteAndSelectFilesSelects) {
    SolvikHost host;
    Service service{host.Create()};
    ASSERT_EQ(1, host.StartBrowser(service.p));
    int routed = 0;
    // A lambda without captures can be passed as a plain function pointer; the counter travels
    // through the user pointer and must outlive the route.
    service->SetDisplayDbClickRoute(
        [](void* user) -> int32_t { return ++*static_cast<int*>(user); }, &routed);
    ASSERT_TRUE(host.ClickCell(2));
    // Two clicks on one cell make one double click, so the route runs once and not once per click.
    ASSERT_TRUE(host.ClickCell(2));
    EXPECT_EQ(1, routed);
    // Each path ends in a zero and the list in one more, which c_str() supplies after the last
    // path's own zero. Without the extra zero the reader would not know where to stop.
    const std::u16string list =
        U16(kSlope + "/image04.jpg") + u'\0' + U16(kSlope + "/image05.jpg") + u'\0';
    service->SelectFiles(list.c_str(), 1);
    PathList selected;
    // The clicked image03 stays selected and the two listed files join it, which makes three.
    EXPECT_EQ(3, service->GetSelectedPictures(&PathList::Add, &selected));
    EXPECT_EQ((Lines{kSlope + "/image03.jpg", kSlope + "/image04.jpg", kSlope + "/image05.jpg"}),
              selected.paths);
    service->ClosePreviewTips();
    EXPECT_EQ((Lines{"P3"}), host.CallsStartingWith("P3"));
}

TEST(MediaServiceClicks, ScrolledCellsReportTheirOwnFiles) {
    platform::mac::testing::ScratchFolder many;
    for (int i = 0; i < 40; ++i) {
        char name[16];
        // Two digits with a leading zero make name order and number order agree, so p39.jpg is the
        // last file.
        std::snprintf(name, sizeof name, "/p%02d.jpg", i);
        // All forty links lead to one picture, so the test also shows that the path of the link is
        // reported and not that of its target.
        std::filesystem::create_symlink(kSlope + "/image01.jpg", many.path() + name);
    }
    HostSetup setup;
    setup.pictures = many.path();
    SolvikHost host(setup);
    Service service{host.Create()};
    ASSERT_EQ(1, host.StartBrowser(service.p));
    auto* bar = dynamic_cast<qim::ScrollBar*>(host.GetWindow().Find("scrl_files"));
    // The cast gives null both when no such control exists and when it is of another type.
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsEnabled()) << "forty files do not fit";
    // Asks for far more pages than forty files can fill, to bring the last file into view.
    bar->StepPages(100);
    // If nothing had scrolled, the click below would say nothing about reused cells.
    ASSERT_GT(bar->GetScrollPos(), 0);
    ASSERT_TRUE(host.ClickCell(39));
    const auto clicks = host.MessagesOf(MediaFileClickedMessage);
    ASSERT_EQ(1u, clicks.size());
    EXPECT_EQ(U16(many.path() + "/p39.jpg"), clicks[0].path);
}

TEST(MediaServiceBrowsing, EventsAreSentAtOnceOrPostedToTheLoop) {
    // Time moves only when the test advances this clock, so a posted event cannot arrive by chance
    // between two checks. It is declared first and so outlives the host.
    qim::ScopedVirtualClock clock;
    SolvikHost host;
    Service service{host.Create()};
    ASSERT_EQ(1, service->InitMediaService(&host.GetWindow(), nullptr, 0));
    const auto scans = [&] { return host.MessagesOf(ScanFolderCompleteMessage).size(); };
    const size_t before = scans();
    EXPECT_EQ(1, service->SendEvent(Tarvel::TVL_EVENT_SCAN_FOLDER_COMPLETE, 0, 0));
    // A sent event has been handled by the time the call returns; no loop turn is needed.
    EXPECT_EQ(before + 1, scans());
    EXPECT_EQ(1, service->PostEvent(Tarvel::TVL_EVENT_SCAN_FOLDER_COMPLETE, 0, 0));
    EXPECT_EQ(before + 1, scans()) << "not yet";
    qim::AdvanceVirtualClock(1);
    EXPECT_EQ(before + 2, scans());
    EXPECT_EQ(1, service->SendEvent(Tarvel::TVL_EVENT_FILE_CHANGED, 0, 0));
    EXPECT_EQ(before + 2, scans()) << "other events have handlers that do nothing";
    Lines events;
    for (const std::string& line : host.Calls()) {
        // The space after the number keeps longer codes such as F31 out, and one common list keeps
        // the order of sent and posted events.
        if (line.rfind("F3 ", 0) == 0 || line.rfind("F4 ", 0) == 0) events.push_back(line);
    }
    EXPECT_EQ((Lines{"F3 40", "F4 40", "F3 32"}), events);

    // The event is still waiting when the service shuts down; advancing the clock afterwards gives
    // it the chance to arrive, and the unchanged count shows that it was dropped.
    service->PostEvent(Tarvel::TVL_EVENT_SCAN_FOLDER_COMPLETE, 0, 0);
    service->UninitMediaService();
    qim::AdvanceVirtualClock(1);
    EXPECT_EQ(before + 2, scans()) << "a browser that shut down delivers nothing late";
}

}  // namespace
}  // namespace solvik::testing
