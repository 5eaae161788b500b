/* Declares 41 plain ints, then pairs UNIX statements with WIN32 forms, many of which rebuild the
   argument list. */
int v1;
int v2;
int v3;
int v4;
int v5;
int v6;
int v7;
int v8;
int v9;
int v10;
int v11;
int v12;
int v13;
int v14;
int v15;
int v16;
int v17;
int v18;
int v19;
int v20;
int v21;
int v22;
int v23;
int v24;
int v25;
int v26;
int v27;
int v28;
int v29;
int v30;
int v31;
int v32;
int v33;
int v34;
int v35;
int v36;
int v37;
int v38;
int v39;
int v40;
int v41;
#ifndef WIN32
fd = dup(0);
#else
fd = _dup(0);
#endif
#ifndef WIN32
ssize_t n;
#else
int n;
#endif
#ifndef WIN32
p = malloc(len + 1);
#else
p = VirtualAlloc(NULL,len + 1,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);
#endif
#ifndef WIN32
realpath(name, buf);
#else
/* _fullpath takes the buffer first and also needs its length. */
_fullpath( buf,name,_MAX_PATH);
#endif
#ifndef WIN32
mkdir(dir, 0755);
#else
/* _mkdir has no mode parameter, so 0755 is dropped. */
_mkdir(dir);
#endif
#ifndef WIN32
free(ptr);
#else
(VirtualFree(ptr, 0, MEM_DECOMMIT), VirtualFree(ptr, 0, MEM_RELEASE));
#endif
#ifndef WIN32
sleep(3);
#else
Sleep((3) * 1000);
#endif
#ifndef WIN32
sleep (n / 2);
#else
/* The inner parentheses keep the division whole: n = 5 gives 2 * 1000. */
Sleep ((n / 2) * 1000);
#endif
#ifndef WIN32
if (c) free(p);
#else
/* The comma operator keeps both calls under the if. */
if (c) (VirtualFree(p, 0, MEM_DECOMMIT), VirtualFree(p, 0, MEM_RELEASE));
#endif
