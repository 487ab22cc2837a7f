// The process-wide objects of the library and its C interface.
