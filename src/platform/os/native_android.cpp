// Android, through SDL's Android layer and JNI. Built only by the NDK (see docs/android.md).
//   back key      SDL_HINT_ANDROID_TRAP_BACK_BUTTON: the key reaches the game as SDL_SCANCODE_AC_BACK
//                 instead of finishing the activity
//   URL opener    SDL_OpenURL: an Intent.ACTION_VIEW, which also takes the store's market:// links
//   share sheet   the activity's static share(String): Intent.ACTION_SEND with EXTRA_TEXT, shown
//                 through Intent.createChooser
//   screen sleep  SDL_DisableScreenSaver / SDL_EnableScreenSaver: the window's FLAG_KEEP_SCREEN_ON
//   data folder   SDL_AndroidGetInternalStoragePath: the app's internal storage (Context.getFilesDir)
//   assets        SDL_RWFromFile: reads the APK's assets/ (through the AssetManager); they are
//                 copied to <internal storage>/assets once per build, as listed in assets/index.txt
//                 (scripts/android-asset-index writes it when the APK is packed)
#if defined(__ANDROID__)

#include "platform/os/native.h"

#include "platform/log/log.h"

#include <SDL.h>
#include <SDL_system.h>
#include <jni.h>

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace zel::os::native {

const char* platformName() { return "android"; }

void beforeVideoStart() { SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1"); }

void openUrl(const std::string& url) {
    if (SDL_OpenURL(url.c_str()) != 0) log::error("cannot open {}: {}", url, SDL_GetError());
}

bool share(const std::string& text) {
    auto* env = static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
    auto activity = static_cast<jobject>(SDL_AndroidGetActivity());
    if (!env || !activity) return false;
    bool ok = false;
    jclass cls = env->GetObjectClass(activity);
    jmethodID method = cls ? env->GetStaticMethodID(cls, "share", "(Ljava/lang/String;)V") : nullptr;
    if (method) {
        jstring jtext = env->NewStringUTF(text.c_str());
        env->CallStaticVoidMethod(cls, method, jtext);
        env->DeleteLocalRef(jtext);
        ok = !env->ExceptionCheck();
    }
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (cls) env->DeleteLocalRef(cls);
    env->DeleteLocalRef(activity);
    if (!ok) log::error("the share sheet could not be opened");
    return ok;
}

void keepScreenOn(bool on) {
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}

bool alert(const std::string& title, const std::string& text) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

std::filesystem::path dataDir() {
    const char* p = SDL_AndroidGetInternalStoragePath();
    return p ? std::filesystem::path(p) : std::filesystem::path{};
}

// The log stays in the app's storage, apart from the player's files; a phone shows no standard
// error, so this file is where the log can be read.
std::filesystem::path stateDir() {
    const std::filesystem::path data = dataDir();
    return data.empty() ? data : data / "logs";
}

namespace {

// A whole file of the APK's assets, or nothing.
bool readPackaged(const std::string& name, std::string& out) {
    SDL_RWops* rw = SDL_RWFromFile(name.c_str(), "rb");
    if (!rw) return false;
    const Sint64 size = SDL_RWsize(rw);
    out.assign(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    const bool ok = size >= 0 && SDL_RWread(rw, out.data(), 1, out.size()) == out.size();
    SDL_RWclose(rw);
    return ok;
}

// Relative, without "." or ".." parts: the index comes with the APK, but a bad line must not
// write outside the copy.
bool plainRelative(const std::filesystem::path& p) {
    if (p.empty() || p.is_absolute()) return false;
    for (const auto& part : p)
        if (part == "." || part == ".." || part.empty()) return false;
    return true;
}

}  // namespace

std::filesystem::path assetsDir(const std::filesystem::path& builtIn) {
    namespace fs = std::filesystem;
    std::string index;
    if (!readPackaged("index.txt", index)) {
        log::error("the package holds no assets/index.txt; reading assets from {}", builtIn.string());
        return builtIn;
    }
    std::istringstream lines(index);
    std::string stamp;
    std::getline(lines, stamp);
    const fs::path root = dataDir() / "assets";
    std::string have;
    if (std::ifstream in(root / ".stamp"); in && std::getline(in, have) && have == stamp) return root;

    log::info("copying the packaged assets (build {}) to {}", stamp, root.string());
    std::error_code ec;
    fs::remove_all(root, ec);
    std::string line, bytes;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        const fs::path rel(line);
        if (!plainRelative(rel) || !readPackaged(line, bytes)) {
            log::error("packaged asset '{}' cannot be copied", line);
            continue;
        }
        fs::create_directories((root / rel).parent_path(), ec);
        std::ofstream(root / rel, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Written last: an interrupted copy is made again at the next launch.
    std::ofstream(root / ".stamp") << stamp << "\n";
    return root;
}

}  // namespace zel::os::native

#endif
