// Test user table libraries, written in C++ to show the header serves it.
// Built three times: USER_TABLES_COMPLETE (five small tables),
// USER_TABLES_MISSING_EXPORT (no header table) and USER_TABLES_EMPTY (five
// lone terminators); where a library may be linked with a symbol left
// unresolved, a fourth time, USER_TABLES_UNRESOLVED (complete, but the
// loader refuses it). All but the empty one have a clauses table. None uses a name of the sample inputs, so those pass
// through unchanged whenever these tables are in use.
#include "conversion_rule.h"

#define END_OF_TABLE {nullptr, 0, 0, nullptr, nullptr, nullptr}

#if defined(USER_TABLES_EMPTY)

KVR_TABLE_EXPORT ConversionRule kvrtfusr[] = {END_OF_TABLE};
KVR_TABLE_EXPORT ConversionRule kvrtvusr[] = {END_OF_TABLE};
KVR_TABLE_EXPORT ConversionRule kvrtausr[] = {END_OF_TABLE};
KVR_TABLE_EXPORT ConversionRule kvrtiusr[] = {END_OF_TABLE};
KVR_TABLE_EXPORT ConversionRule kvrthusr[] = {END_OF_TABLE};

#else

namespace {
const ArgumentPiece user_exit_code = {nullptr, 1, nullptr};
}  // namespace

KVR_TABLE_EXPORT ConversionRule kvrtfusr[] = {
    {nullptr, FUNC_NAME_CONVERT, COND_ALWAYS, "user_open", "_user_open", nullptr},
    END_OF_TABLE,
};
KVR_TABLE_EXPORT ConversionRule kvrtvusr[] = {
    {nullptr, VAR_NAME_CONVERT, COND_ALWAYS, "user_size_t", "int", nullptr},
    END_OF_TABLE,
};
KVR_TABLE_EXPORT ConversionRule kvrtausr[] = {
    {nullptr, FUNC_ARG_CONVERT, COND_ALWAYS, "user_exit", "ExitProcess", &user_exit_code},
    END_OF_TABLE,
};
KVR_TABLE_EXPORT ConversionRule kvrtiusr[] = {
    {nullptr, SHOULD_BE_MODIFIED, COND_ALWAYS, "user_fork", nullptr, nullptr},
    END_OF_TABLE,
};
#if !defined(USER_TABLES_MISSING_EXPORT)
KVR_TABLE_EXPORT ConversionRule kvrthusr[] = {
    {nullptr, HEADER_DELETE, COND_ALWAYS, "user/header.h", nullptr, nullptr},
    END_OF_TABLE,
};
#endif

// Clauses of two rules, and a row that names no rule, which is not used.
KVR_TABLE_EXPORT ConversionRule kvrtnusr[] = {
    {nullptr, FUNC_NAME_CONVERT, COND_ALWAYS, "user_open", "user_io.h", nullptr},
    {nullptr, SHOULD_BE_MODIFIED, COND_ALWAYS, "user_fork", "user/socket.h", KVR_AFTER_INCLUDING},
    {nullptr, SHOULD_BE_MODIFIED, COND_ALWAYS, "user_fork", "user_process.h", nullptr},
    {nullptr, SHOULD_BE_MODIFIED, COND_WITH_F, "user_fork", "unused.h", nullptr},
    END_OF_TABLE,
};

#if defined(USER_TABLES_UNRESOLVED)
extern "C" int kvrt_test_symbol_defined_nowhere;
KVR_TABLE_EXPORT int* kvrt_test_unresolved = &kvrt_test_symbol_defined_nowhere;
#endif

#endif
