/* Settings of the sample server. */
#include <sys/types.h>
#include <unistd.h>

#define SAMPLE_PORT 7007
typedef pid_t worker_id;
