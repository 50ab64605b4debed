/* A small language library for the loader tests: answers "lib:" + key. */
#include "vexa_prtdll.h"

/* Holds at most 15 UTF-16 units plus a terminator; LangSetLanguageID is the only shown code that
   fills it. */
static vexa_char16 languageId[16];

void LangInit(void) {}
void LangUnInit(void) {}
void LangSetLanguageID(const vexa_char16* id) {
    int i = 0;
    /* The loop stops at index 15, so the terminator always lands inside the array and a longer id
       is cut short. */
    for (; id[i] && i < 15; ++i) languageId[i] = id[i];
    languageId[i] = 0;
}
void LangSetLanguageFN_FullName(const vexa_char16* path) { (void)path; }

void LangReadIni(const vexa_char16* fileName, const vexa_char16* section, const vexa_char16* key,
                 vexa_char16* out, int32_t size) {
    (void)fileName;
    int n = 0;
    const char* prefix = "lib:";
    /* Every step stops at size - 1 so the terminator fits: with section "S", key "K" and size 6
       the output is "lib:S", because the colon and key no longer fit. */
    for (; *prefix && n < size - 1; ++prefix) out[n++] = (vexa_char16)*prefix;
    for (int i = 0; section[i] && n < size - 1; ++i) out[n++] = section[i];
    if (n < size - 1) out[n++] = ':';
    for (int i = 0; key[i] && n < size - 1; ++i) out[n++] = key[i];
    out[n] = 0;
}
