/* Entry points of the two optional in-house libraries, loaded from
 * PrtDll/libPrtCommands.so and PrtDll/libPrtLang.so beside the program.
 * Strings are zero-terminated UTF-16 (char16_t); one-byte results are
 * uint8_t; output buffers hold 255 characters plus the terminator. */
#ifndef VEXA_PRTDLL_H
#define VEXA_PRTDLL_H

#include <stdint.h>
#ifdef __cplusplus
#include <cstddef>
typedef char16_t vexa_char16;
extern "C" {
#else
#include <uchar.h>
typedef char16_t vexa_char16;
#endif

#define VEXA_PRTDLL_TEXT_MAX 255

/* ---- commands library ---- */
typedef void (*PFN_CmdsInit)(void);
typedef void (*PFN_CmdsUnInit)(void);
typedef void (*PFN_Cmds_SetText)(const vexa_char16* text);
typedef void (*PFN_Cmds_SetIsDebug)(int32_t flag);
typedef void (*PFN_Cmds_TrySetAppToReady)(void);
typedef uint8_t (*PFN_Cmds_GetAppIsReady)(void);
typedef uint8_t (*PFN_Cmds_Transform)(const vexa_char16* name, vexa_char16* out);
typedef int32_t (*PFN_Cmds_GetPermissionByNo)(const vexa_char16* number, uint8_t* flag,
                                              vexa_char16* out);
typedef uint8_t (*PFN_Cmds_ShowForm)(const vexa_char16* formName);

/* Cmds_SetPrinterDefName, Cmds_SetPrinterBasName, Cmds_SetToolType,
 * Cmds_SetOemCo, Cmds_SetBaseDbgPath and Cmds_SetLogFile take one text. */
void CmdsInit(void);
void CmdsUnInit(void);
void Cmds_SetPrinterDefName(const vexa_char16* name);
void Cmds_SetPrinterBasName(const vexa_char16* model);
void Cmds_SetToolType(const vexa_char16* text);
void Cmds_SetOemCo(const vexa_char16* text);
void Cmds_SetIsDebug(int32_t flag);
void Cmds_SetBaseDbgPath(const vexa_char16* path);
void Cmds_SetLogFile(const vexa_char16* path);
void Cmds_TrySetAppToReady(void);
uint8_t Cmds_GetAppIsReady(void);
uint8_t Cmds_TransformPrtName(const vexa_char16* name, vexa_char16* out);
uint8_t Cmds_TransformPrtMapModel(const vexa_char16* model, vexa_char16* out);
int32_t Cmds_GetPermissionByNo(const vexa_char16* number, uint8_t* flag, vexa_char16* out);
uint8_t Cmds_ShowForm(const vexa_char16* formName);

/* ---- language library ---- */
typedef void (*PFN_LangInit)(void);
typedef void (*PFN_LangUnInit)(void);
typedef void (*PFN_LangSetText)(const vexa_char16* text);
typedef void (*PFN_LangReadIni)(const vexa_char16* fileName, const vexa_char16* section,
                                const vexa_char16* key, vexa_char16* out, int32_t size);
typedef void (*PFN_LangGet)(void);

void LangInit(void);
void LangUnInit(void);
void LangSetLanguageID(const vexa_char16* id);
void LangSetLanguageFN_FullName(const vexa_char16* path);
/* Writes at most size-1 characters and a terminator into out. */
void LangReadIni(const vexa_char16* fileName, const vexa_char16* section, const vexa_char16* key,
                 vexa_char16* out, int32_t size);
void LangGet(void);

#ifdef __cplusplus
}
#endif
#endif
