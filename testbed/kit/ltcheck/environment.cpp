#include "testbed/kit/ltcheck/environment.h"

#include "console/dos.h"
#include "console/far.h"
#include "testbed/kit/ltcheck/run.h"
#include "testbed/kit/ltcheck/state.h"
#include "testbed/kit/ltcheck/text.h"
#include "testbed/lib/tb.h"

namespace ltcheck {

static const char* const kSettingNames[] = {"HOST_SYSDRV", "HOST_LOG",    "GUEST_LOG",   "UTIL_LOG",  "HOST_FLAGS",
                                     "GUEST_FILES", "HOST_STATION", "HOST_RETDRV", "HOST_PARAS"};
static char settings[256];
static uint16_t settings_n;

static void setting(const char* name, const char* value, bool on_drive_too = false) {
    char* at = settings + settings_n;
    copy_text(at, name, 16);
    uint16_t n = tb_strlen(at);
    at[n++] = '=';
    if (on_drive_too) {
        at[n++] = st.drive;
        at[n++] = ':';
    }
    copy_text(at + n, value, 64);
    settings_n = (uint16_t)(settings_n + tb_strlen(at) + 1);
}

void run_settings() {
    static char hex[4];
    settings_n = 0;
    setting("HOST_SYSDRV", "", true);
    setting("HOST_LOG", "\\3D\\H.LOG", true);
    setting("GUEST_LOG", "\\3D\\G.LOG", true);
    setting("UTIL_LOG", "U.LOG");
    hex[0] = "0123456789ABCDEF"[flags >> 4];
    hex[1] = "0123456789ABCDEF"[flags & 15];
    setting("HOST_FLAGS", hex);
    if (kind == Kind::Disk) {
        setting("HOST_RETDRV", "", true);
        if (two_swap_disks()) setting("HOST_PARAS", "5100");
    } else {
        setting("GUEST_FILES", "C DEF_DATA.3D,C 3DCONFIG.3DS");
    }
    if (kind == Kind::Station) setting("HOST_STATION", "07");
}

// Whether the string at env:at sets one of the kit's settings.
static bool is_setting(uint16_t env, uint16_t at) {
    for (auto name : kSettingNames) {
        uint16_t k = 0;
        while (name[k] && far_read8(env, (uint16_t)(at + k)) == (uint8_t)name[k]) ++k;
        if (!name[k] && far_read8(env, (uint16_t)(at + k)) == '=') return true;
    }
    return false;
}

// fn(at, n) for each string of this program's environment that stays.
template <typename F>
static void each_kept(F fn) {
    uint16_t env = tb_env_segment(), at = 0;
    while (far_read8(env, at)) {
        uint16_t n = 0;
        while (far_read8(env, (uint16_t)(at + n))) ++n;
        if (!is_setting(env, at)) fn(at, (uint16_t)(n + 1));
        at = (uint16_t)(at + n + 1);
    }
}

uint16_t environment_block() {
    uint16_t size = (uint16_t)(settings_n + 1), env = tb_env_segment(), seg;
    each_kept([&](uint16_t, uint16_t n) { size = (uint16_t)(size + n); });
    if (!dos_allocate((uint16_t)((size + 15) / 16), &seg)) return 0;
    uint16_t to = 0;
    each_kept([&](uint16_t at, uint16_t n) {
        for (uint16_t i = 0; i < n; ++i) far_write8(seg, to++, far_read8(env, (uint16_t)(at + i)));
    });
    for (uint16_t i = 0; i < settings_n; ++i) far_write8(seg, to++, (uint8_t)settings[i]);
    far_write8(seg, to, 0);
    return seg;
}

}  // namespace ltcheck
