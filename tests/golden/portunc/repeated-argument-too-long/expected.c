/* Each nested free doubles the WIN32 text, which writes its argument twice. */
p = q;
#ifndef WIN32
free(free(p));
#else
(VirtualFree((VirtualFree(p, 0, MEM_DECOMMIT), VirtualFree(p, 0, MEM_RELEASE)), 0, MEM_DECOMMIT), VirtualFree((VirtualFree(p, 0, MEM_DECOMMIT), VirtualFree(p, 0, MEM_RELEASE)), 0, MEM_RELEASE));
#endif
