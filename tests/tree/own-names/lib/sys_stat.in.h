/* A substitute for <sys/stat.h>, a configure template. */
#ifndef _@GUARD_PREFIX@_SYS_STAT_H
#define _@GUARD_PREFIX@_SYS_STAT_H

/* Words between @ signs are placeholders, and the text is C only once they are filled in. */
@PRAGMA_SYSTEM_HEADER@
#@INCLUDE_NEXT@ @NEXT_SYS_STAT_H@

#if @GNULIB_LSTAT@
# if ! @HAVE_LSTAT@
static int lstat (const char *name, struct stat *buf)
{
  /* Follows a symbolic link, so this lstat reports the target and not the link. */
  return stat (name, buf);
}
# endif
_GL_CXXALIAS_SYS (lstat, int, (const char *name, struct stat *buf));
#endif

#ifndef S_ISLNK
/* Masks with S_IFMT first, so permission bits do not affect the comparison. */
# define S_ISLNK(m) (((m) & S_IFMT) == S_IFLNK)
#endif

#if @GNULIB_MKDIR@
_GL_FUNCDECL_RPL (mkdir, int, (char const *name, mode_t mode));
#endif

#endif /* _@GUARD_PREFIX@_SYS_STAT_H */
