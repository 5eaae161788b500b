/* Rule record format shared by the converter and every table library, the
   standard one and a user's. Plain C, so a user library may be written in C
   or C++ and built with any compiler for the converter's target. */
#ifndef KVR_CONVERSION_RULE_H
#define KVR_CONVERSION_RULE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One element of an argument template; the list ends with a null next. */
typedef struct ArgumentPiece {
  const struct ArgumentPiece* next;
  int32_t arg_number; /* argument of the source call, from 1; 0 = literal text */
  const char* text;   /* the literal; read only when arg_number is 0 */
} ArgumentPiece;

/* One row of a table. A row whose name is null ends the table. Tables must
   be writable: the converter links its registry through `link`. */
typedef struct ConversionRule {
  struct ConversionRule* link; /* written by the converter; stored value unused */
  uint32_t kind;               /* one RuleKind */
  int32_t condition;           /* one RuleCondition */
  const char* name;            /* identifier, or header path as written */
  const char* replacement;     /* kinds 1, 2, 4 and 32; otherwise null */
  const ArgumentPiece* arg_template; /* kind 4 only; otherwise null */
} ConversionRule;

/* Natural alignment, no packing: 24 and 12 bytes on 32-bit targets, 40 and
   24 on 64-bit ones. A library built otherwise would be misread. */
#ifdef __cplusplus
#define KVR_STATIC_ASSERT static_assert
#else
#define KVR_STATIC_ASSERT _Static_assert
#endif
KVR_STATIC_ASSERT(sizeof(void*) != 8 || (sizeof(ConversionRule) == 40 && sizeof(ArgumentPiece) == 24),
                  "rule records must keep the natural 64-bit layout");
KVR_STATIC_ASSERT(sizeof(void*) != 4 || (sizeof(ConversionRule) == 24 && sizeof(ArgumentPiece) == 12),
                  "rule records must keep the natural 32-bit layout");
KVR_STATIC_ASSERT(offsetof(ConversionRule, name) == sizeof(void*) + 8 &&
                      offsetof(ArgumentPiece, text) == 2 * sizeof(void*),
                  "rule record fields must stay in their order");
#undef KVR_STATIC_ASSERT

/* What the converter does where it meets a rule's name. */
typedef enum RuleKind {
  FUNC_NAME_CONVERT = 1,        /* a call: the function name is replaced */
  VAR_NAME_CONVERT = 2,         /* a name not called: replaced */
  FUNC_ARG_CONVERT = 4,         /* a call: rebuilt from replacement and template */
  SHOULD_BE_MODIFIED = 8,       /* a call or an include: kept and marked */
  SPECIAL = 16,                 /* flag bit, only within SPECIAL_CONVERT */
  SPECIAL_CONVERT = 20,         /* a call of free or sleep: built-in rewrite */
  HEADER_CONVERT = 32,          /* an include: the path is replaced */
  HEADER_DELETE = 64,           /* an include: left out of the Win32 text */
  SHOULD_BE_MODIFIED_VAR = 128, /* a name not called: kept and marked */
  HEADER_HIDE = 256,            /* an include: left out of the Win32 text and marked */
  SHOULD_BE_MODIFIED_TAG = 512  /* a tag after struct, union or enum: kept and marked */
} RuleKind;

/* In which runs a rule is registered. Any other value: never. */
typedef enum RuleCondition {
  COND_ALWAYS = 0,
  COND_WITHOUT_F = 1, /* without -f */
  COND_WITH_F = 2,    /* with -f */
  COND_WITH_M = 3     /* with -m */
} RuleCondition;

/* Put before the definition of each table that a library exports:
     KVR_TABLE_EXPORT ConversionRule kvrtfusr[] = { ..., {0} };
   In C++ the declarations below give a user table its plain C name. */
#if defined(_WIN32)
#define KVR_TABLE_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define KVR_TABLE_EXPORT __attribute__((visibility("default")))
#else
#define KVR_TABLE_EXPORT
#endif

/* The standard tables of kvrtmaps, bound when the converter is loaded. */
#if defined(_WIN32) && !defined(KVRTMAPS_BUILD)
#define KVRTMAPS_TABLE __declspec(dllimport)
#else
#define KVRTMAPS_TABLE KVR_TABLE_EXPORT
#endif
KVRTMAPS_TABLE extern ConversionRule kvrtfcvt[]; /* function names, special rewrites */
KVRTMAPS_TABLE extern ConversionRule kvrtvcvt[]; /* variable, type, constant names */
KVRTMAPS_TABLE extern ConversionRule kvrtacvt[]; /* calls rebuilt from a template */
KVRTMAPS_TABLE extern ConversionRule kvrticvt[]; /* calls to modify by hand */
KVRTMAPS_TABLE extern ConversionRule kvrthcvt[]; /* header files */

/* The tables of a user library, each in the role of the standard table
   beside it, and their export names. A library lacking any is not used. */
extern ConversionRule kvrtfusr[]; /* as kvrtfcvt */
extern ConversionRule kvrtvusr[]; /* as kvrtvcvt */
extern ConversionRule kvrtausr[]; /* as kvrtacvt */
extern ConversionRule kvrtiusr[]; /* as kvrticvt */
extern ConversionRule kvrthusr[]; /* as kvrthcvt */
#define KVR_USER_FUNCTION_TABLE "kvrtfusr"
#define KVR_USER_VARIABLE_TABLE "kvrtvusr"
#define KVR_USER_ARGUMENT_TABLE "kvrtausr"
#define KVR_USER_HAND_WORK_TABLE "kvrtiusr"
#define KVR_USER_HEADER_TABLE "kvrthusr"

/* Optional: the clauses of the five tables' rules, one row per header.
   name, kind and condition are those of the rule the row belongs to (the
   first rule of the five tables, in the order above, with all three), and
   replacement is one header as written between < and >. arg_template is
   null for a header the rule needs on Win32, and KVR_AFTER_INCLUDING for a
   header after whose include alone the rule applies. A library without this
   table has rules without clauses. */
extern ConversionRule kvrtnusr[];
#define KVR_USER_NEEDS_TABLE "kvrtnusr"
/* A marker, never read through: any non-null arg_template in the table
   above means "after including". */
#define KVR_AFTER_INCLUDING ((const ArgumentPiece*)1)

#ifdef __cplusplus
}
#endif

#endif
