// A data folder of our own for the catalogue and language tests: a program
// folder with files/ below it, a private system root (no developer markers
// unless a test writes them) and a private LOCALAPPDATA.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/context.h"
#include "app/developer.h"
#include "app/profile.h"
#include "app/ui.h"
#include "test_support.h"

namespace vexa::test {

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The built-in lists of the tests: a handful of names, one list per role the
// tests look at, two additions.
inline constexpr const char* kTestBuiltins = R"(
[Names]
A=ALPHA
B=BRAVO
C=CHARLIE
NQ=NQ52
U2=U52-X
BK=BK-58
G5=ZR-G500
PAIR=VID_5E10&PID_0A01
[Lists]
PrintTextExclusion=C
CommandTest=B
SpeedMax4=C
Level255=B
PtQueryAllowedA=A,B
PtQueryAllowedB=A
PtQueryEnabled=A
PtModeMapping2=A
PtFeed=A
Permission_0302000001=A
AliasU52=NQ,U2
FTNNo_ReadPrtBasicInfo_0=A
FTNNo_btnPrintText_0_Mobile_BROCK=BK
Mobile_BROCK_IsbtnSetArabic=BK
Mobile_BROCK_IsbtnDownloadImages=BK
Mobile_BROCK_G400_ParameterSetting=BK
Mobile_BROCK_G500_ParameterSetting=G5
[Additions]
x1=A,B
GDS=C
[MobileAdditions]
x1=C
[UsbIdentification]
Row1=A,PAIR,B,1
)";

class CatalogueFixture {
  public:
    CatalogueFixture()
        : root_("VEXA_SYSTEM_ROOT", dir.path() + "root/"),
          appData_("LOCALAPPDATA", dir.path() + "appdata/") {
        dir.write("root/.keep", "");
        dir.write("files/BuiltInModelLists.ini", kTestBuiltins);
        app::clearProfileCache();
    }

    // Writes a data file below files/.
    void file(const std::string& name, const std::string& text) {
        dir.write("files/" + name, text);
        app::clearProfileCache();
    }
    void option(const std::string& toolType, const std::string& oemCo) {
        file("Option.ini", "[Option]\nToolType=" + toolType + "\nOemCo=" + oemCo + "\n");
    }
    // The fixed-path developer marker (and the one beside the program).
    void fixedMarker() {
        dir.write(
            "root/xx" + std::string(app::kMarkerStamp1) + "/dfile" + app::kMarkerStamp1 + ".txt",
            "");
    }
    void exeMarker() { dir.write("x" + std::string(app::kMarkerStamp2) + ".txt", ""); }

    // A context on the folder; exeDir decides which optional libraries it finds.
    std::unique_ptr<app::Context> context(const std::string& exeDir = {}) {
        return std::make_unique<app::Context>(exeDir.empty() ? dir.path() : exeDir,
                                              dir.path() + "files/", ui);
    }

    TempDir dir;
    app::RecordingUi ui;

  private:
    ScopedEnv root_;
    ScopedEnv appData_;
};

}  // namespace vexa::test
