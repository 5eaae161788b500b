#error "a private string.h must not stand in for the system's"
