// Android, through SDL's Android layer and JNI. Built only by the NDK (see docs/android.md).
//   back key      SDL_HINT_ANDROID_TRAP_BACK_BUTTON: the key reaches the game as SDL_SCANCODE_AC_BACK
//                 instead of finishing the activity
//   URL opener    SDL_OpenURL: an Intent.ACTION_VIEW, which also takes the store's market:// links
//   share sheet   the activity's static share(String): Intent.ACTION_SEND with EXTRA_TEXT, shown
//                 through Intent.createChooser
//   screen sleep  SDL_DisableScreenSaver / SDL_EnableScreenSaver: the window's FLAG_KEEP_SCREEN_ON
//   data folder   SDL_AndroidGetInternalStoragePath: the app's internal storage (Context.getFilesDir)
#if defined(__ANDROID__)

#include "platform/os/native.h"

#include "platform/log/log.h"

#include <SDL.h>
#include <SDL_system.h>
#include <jni.h>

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

std::filesystem::path dataDir() {
    const char* p = SDL_AndroidGetInternalStoragePath();
    return p ? std::filesystem::path(p) : std::filesystem::path{};
}

}  // namespace zel::os::native

#endif
