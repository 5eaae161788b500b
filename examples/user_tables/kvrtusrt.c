/* An example user table library. When libkvrtusrt.so (kvrtusrt.dll on
   Windows) lies beside portunc, the converter uses these five tables
   instead of the standard ones, so a library that wants standard rules
   carries its own copies of them, as this one does for a few.

   Each table ends with an all-zero row. The tables must stay writable (not
   const): the converter links its index through their `link` fields. */
#include "conversion_rule.h"

#define END_OF_TABLE {NULL, 0, 0, NULL, NULL, NULL}

/* Function names to rename (kind 1) and the built-in rewrites of free and
   sleep (kind 20, only these two names). */
KVR_TABLE_EXPORT ConversionRule kvrtfusr[] = {
    {NULL, FUNC_NAME_CONVERT, COND_ALWAYS, "getpid", "_getpid", NULL},
    {NULL, FUNC_NAME_CONVERT, COND_ALWAYS, "unlink", "_unlink", NULL},
    {NULL, FUNC_NAME_CONVERT, COND_WITH_F, "close", "_close", NULL},
    {NULL, FUNC_NAME_CONVERT, COND_ALWAYS, "strcasecmp", "_stricmp", NULL},
    {NULL, SPECIAL_CONVERT, COND_ALWAYS, "sleep", NULL, NULL},
    END_OF_TABLE,
};

/* Names of variables, types and constants (kind 2), and names that are
   only marked for hand work where they are not called (kind 128). */
KVR_TABLE_EXPORT ConversionRule kvrtvusr[] = {
    {NULL, VAR_NAME_CONVERT, COND_ALWAYS, "pid_t", "int", NULL},
    {NULL, VAR_NAME_CONVERT, COND_ALWAYS, "PATH_MAX", "_MAX_PATH", NULL},
    {NULL, SHOULD_BE_MODIFIED_VAR, COND_ALWAYS, "environ", NULL, NULL},
    END_OF_TABLE,
};

/* Calls rebuilt from a template (kind 4): the new name, then the pieces as
   its arguments. A piece names an argument of the source call (from 1) or,
   with number 0, gives literal text. */
static const ArgumentPiece mkdir_path = {NULL, 1, NULL};
static const ArgumentPiece bzero_size = {NULL, 2, NULL};
static const ArgumentPiece bzero_zero = {&bzero_size, 0, "0"};
static const ArgumentPiece bzero_target = {&bzero_zero, 1, NULL};
static const ArgumentPiece realpath_size = {NULL, 0, "_MAX_PATH"};
static const ArgumentPiece realpath_source = {&realpath_size, 1, NULL};
static const ArgumentPiece realpath_target = {&realpath_source, 2, NULL};

KVR_TABLE_EXPORT ConversionRule kvrtausr[] = {
    {NULL, FUNC_ARG_CONVERT, COND_ALWAYS, "mkdir", "_mkdir", &mkdir_path},
    {NULL, FUNC_ARG_CONVERT, COND_ALWAYS, "realpath", "_fullpath", &realpath_target},
    {NULL, FUNC_ARG_CONVERT, COND_ALWAYS, "bzero", "memset", &bzero_target},
    END_OF_TABLE,
};

/* Calls kept as they are and marked for hand work (kind 8). close stands
   here for runs without -f and in the function-name table for runs with it. */
KVR_TABLE_EXPORT ConversionRule kvrtiusr[] = {
    {NULL, SHOULD_BE_MODIFIED, COND_ALWAYS, "fork", NULL, NULL},
    {NULL, SHOULD_BE_MODIFIED, COND_WITHOUT_F, "close", NULL, NULL},
    {NULL, SHOULD_BE_MODIFIED, COND_ALWAYS, "getrusage", NULL, NULL},
    END_OF_TABLE,
};

/* Header files: dropped from the Win32 text (64), replaced (32), or kept
   and marked (8). The name is the path as written in the include. */
KVR_TABLE_EXPORT ConversionRule kvrthusr[] = {
    {NULL, HEADER_DELETE, COND_ALWAYS, "sys/socket.h", NULL, NULL},
    {NULL, HEADER_DELETE, COND_ALWAYS, "sys/resource.h", NULL, NULL},
    {NULL, HEADER_CONVERT, COND_ALWAYS, "sys/uio.h", "io.h", NULL},
    {NULL, HEADER_CONVERT, COND_ALWAYS, "strings.h", "string.h", NULL},
    {NULL, SHOULD_BE_MODIFIED, COND_ALWAYS, "unistd.h", NULL, NULL},
    END_OF_TABLE,
};
