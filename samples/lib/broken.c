/* A half-finished file: the comment below is never closed, so the
   converter stops here and portun-tree copies this file unchanged. */
int unfinished(void)
{
    return 0; /* TODO
}
