/* One declaration at file scope, without a call or a comment. */
int x;
