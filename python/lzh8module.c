/*
 * The Python module lzh8: liblzh8 (lzh8.h) for Python.
 *
 *   compress(data, /, *, nonstrict=False, threads=0) -> bytes
 *   decompress(data, /) -> bytes
 *   decompress_prefix(data, /) -> (bytes, int)
 *   decoded_size(data, /) -> int
 *   Error, OK, E_*, VERSION_*, __version__
 *
 * Every data argument is any object with a C-contiguous buffer (bytes,
 * bytearray, memoryview, mmap, array, NumPy arrays), read in place, never
 * copied. The library works without the interpreter lock, so that Python
 * threads compress and decompress in parallel; the buffers stay exported
 * (a bytearray cannot be resized) until the call returns. A failure of the
 * library raises lzh8.Error with the library's code and report line;
 * arguments of the wrong type or value raise TypeError or ValueError
 * before the library is called.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <limits.h>
#include <string.h>

#include <lzh8.h>

typedef struct {
    PyObject *error; /* lzh8.Error */
} module_state;

static module_state *state_of(PyObject *module) { return (module_state *)PyModule_GetState(module); }

/* Raises lzh8.Error for a failure of the library: its one argument, and
 * its attribute `message`, are the report line; `code` is the LZH8_E_*
 * code. Returns NULL. */
static PyObject *raise_failure(PyObject *module, const struct lzh8_error *failure) {
    PyObject *type = state_of(module)->error;
    PyObject *message = PyUnicode_DecodeUTF8(failure->message, (Py_ssize_t)strlen(failure->message), "replace");
    PyObject *code = NULL;
    PyObject *exception = NULL;
    if (message == NULL) return NULL;
    code = PyLong_FromLong(failure->code);
    if (code != NULL) exception = PyObject_CallFunctionObjArgs(type, message, NULL);
    if (exception != NULL && PyObject_SetAttrString(exception, "code", code) == 0 &&
        PyObject_SetAttrString(exception, "message", message) == 0)
        PyErr_SetObject(type, exception);
    Py_XDECREF(exception);
    Py_XDECREF(code);
    Py_DECREF(message);
    return NULL;
}

/* The thread count: an int of at least 0; counts beyond int are the same
 * request as INT_MAX ("at most n"). Returns -1 with an exception set. */
static int thread_count(PyObject *threads) {
    PyObject *index = NULL;
    long long value = 0;
    int overflow = 0;
    if (threads == NULL) return 0;
    index = PyNumber_Index(threads);
    if (index == NULL) return -1;
    value = PyLong_AsLongLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    if (value == -1 && overflow == 0 && PyErr_Occurred()) return -1;
    if (overflow < 0 || (overflow == 0 && value < 0)) {
        PyErr_SetString(PyExc_ValueError, "threads must not be negative");
        return -1;
    }
    if (overflow > 0 || value > INT_MAX) return INT_MAX;
    return (int)value;
}

PyDoc_STRVAR(compress_doc,
             "compress($module, data, /, *, nonstrict=False, threads=0)\n"
             "--\n"
             "\n"
             "The LZH8 stream of data (any bytes-like object) as bytes: the strict form, as\n"
             "vorpack writes it, or with nonstrict=True the nonstrict form of\n"
             "vorpack_nonstrict. threads=0 uses as many worker threads as the CPUs\n"
             "the process may use, n > 0 at most n; the bytes do not depend on it.\n"
             "Raises lzh8.Error (E_TOO_LARGE for 2 GiB or more, E_NO_MEMORY, ...).");

static PyObject *py_compress(PyObject *module, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"", "nonstrict", "threads", NULL};
    Py_buffer data;
    int nonstrict = 0;
    PyObject *threads = NULL;
    struct lzh8_options options;
    struct lzh8_error failure;
    PyObject *out = NULL;
    size_t bound = 0;
    size_t size = 0;
    int code = LZH8_OK;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*|$pO:compress", keywords, &data, &nonstrict, &threads))
        return NULL;
    memset(&options, 0, sizeof options);
    options.nonstrict = nonstrict;
    options.threads = thread_count(threads);
    if (options.threads < 0) goto done;
    /* 0 for inputs the library refuses: it then says why, writing nothing. */
    bound = lzh8_compress_bound((size_t)data.len);
    if (bound > (size_t)PY_SSIZE_T_MAX) {
        PyErr_NoMemory();
        goto done;
    }
    out = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)bound);
    if (out == NULL) goto done;
    Py_BEGIN_ALLOW_THREADS
    code = lzh8_compress(data.buf, (size_t)data.len, PyBytes_AS_STRING(out), bound, &size, &options, &failure);
    Py_END_ALLOW_THREADS
    if (code != LZH8_OK) {
        Py_CLEAR(out);
        raise_failure(module, &failure);
        goto done;
    }
    /* The stream fits the bound, so the object only shrinks. */
    if (_PyBytes_Resize(&out, (Py_ssize_t)size) < 0) out = NULL;
done:
    PyBuffer_Release(&data);
    return out;
}

/* Decodes the stream at the start of `object`'s buffer into a new bytes
 * object of the size its header announces, once that size has been
 * checked against the buffer's length (so that a few bytes cannot make it
 * allocate 4 GiB); stores the stream's length in *used. */
static PyObject *decode(PyObject *module, PyObject *object, size_t *used) {
    Py_buffer data;
    struct lzh8_error failure;
    PyObject *out = NULL;
    size_t announced = 0;
    size_t size = 0;
    int code = LZH8_OK;
    if (PyObject_GetBuffer(object, &data, PyBUF_SIMPLE) < 0) return NULL;
    if (lzh8_check_decoded_size(data.buf, (size_t)data.len, &announced, &failure) != LZH8_OK) {
        raise_failure(module, &failure);
        goto done;
    }
    if (announced > (size_t)PY_SSIZE_T_MAX) {
        PyErr_NoMemory();
        goto done;
    }
    out = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)announced);
    if (out == NULL) goto done;
    Py_BEGIN_ALLOW_THREADS
    code = lzh8_decompress_ex(data.buf, (size_t)data.len, PyBytes_AS_STRING(out), announced, used, &size, &failure);
    Py_END_ALLOW_THREADS
    if (code != LZH8_OK) {
        Py_CLEAR(out);
        raise_failure(module, &failure);
    }
done:
    PyBuffer_Release(&data);
    return out;
}

PyDoc_STRVAR(decompress_doc,
             "decompress($module, data, /)\n"
             "--\n"
             "\n"
             "The bytes the LZH8 stream at the start of data decodes to; anything after\n"
             "the stream is ignored. Raises lzh8.Error: E_NOT_LZH8, E_TRUNCATED, and\n"
             "E_CORRUPT also for a header that announces more than a stream of\n"
             "len(data) bytes can hold (refused before anything is allocated).");

static PyObject *py_decompress(PyObject *module, PyObject *data) {
    size_t used = 0;
    return decode(module, data, &used);
}

PyDoc_STRVAR(decompress_prefix_doc,
             "decompress_prefix($module, data, /)\n"
             "--\n"
             "\n"
             "(decoded, used): as decompress, and the number of bytes of data the\n"
             "stream takes, its header, tables and token bits in whole 32-bit words\n"
             "as a compressor writes it (at most len(data)). The next stream of a\n"
             "concatenation begins there.");

static PyObject *py_decompress_prefix(PyObject *module, PyObject *data) {
    size_t used = 0;
    PyObject *out = decode(module, data, &used);
    PyObject *pair = NULL;
    if (out == NULL) return NULL;
    pair = Py_BuildValue("(Nn)", out, (Py_ssize_t)used);
    return pair;
}

PyDoc_STRVAR(decoded_size_doc,
             "decoded_size($module, data, /)\n"
             "--\n"
             "\n"
             "The decoded size that the stream's header announces, from its first 4\n"
             "or 8 bytes alone. Raises lzh8.Error: E_TRUNCATED, E_NOT_LZH8.");

static PyObject *py_decoded_size(PyObject *module, PyObject *object) {
    Py_buffer data;
    struct lzh8_error failure;
    size_t size = 0;
    int code = LZH8_OK;
    if (PyObject_GetBuffer(object, &data, PyBUF_SIMPLE) < 0) return NULL;
    code = lzh8_decoded_size(data.buf, (size_t)data.len, &size, &failure);
    PyBuffer_Release(&data);
    if (code != LZH8_OK) return raise_failure(module, &failure);
    return PyLong_FromSize_t(size);
}

static PyMethodDef methods[] = {
    {"compress", (PyCFunction)(void (*)(void))py_compress, METH_VARARGS | METH_KEYWORDS, compress_doc},
    {"decompress", py_decompress, METH_O, decompress_doc},
    {"decompress_prefix", py_decompress_prefix, METH_O, decompress_prefix_doc},
    {"decoded_size", py_decoded_size, METH_O, decoded_size_doc},
    {NULL, NULL, 0, NULL},
};

PyDoc_STRVAR(error_doc,
             "A failure of liblzh8. `code` is the library's code (lzh8.E_TRUNCATED, ...)\n"
             "and `message`, also str() of the exception, exactly the report line that\n"
             "the programs print for the same failure, e.g.\n"
             "    file_io.cpp:179:get_byte:fread: unexpected EOF");

/* The codes and version numbers of lzh8.h, each under its C name without
 * the LZH8_ prefix. */
static int add_constants(PyObject *module) {
    static const struct {
        const char *name;
        long value;
    } constants[] = {
        {"OK", LZH8_OK},
        {"E_INVALID_ARGUMENT", LZH8_E_INVALID_ARGUMENT},
        {"E_TOO_LARGE", LZH8_E_TOO_LARGE},
        {"E_NO_MEMORY", LZH8_E_NO_MEMORY},
        {"E_OUTPUT_TOO_SMALL", LZH8_E_OUTPUT_TOO_SMALL},
        {"E_NOT_LZH8", LZH8_E_NOT_LZH8},
        {"E_TRUNCATED", LZH8_E_TRUNCATED},
        {"E_CORRUPT", LZH8_E_CORRUPT},
        {"E_UNCODABLE", LZH8_E_UNCODABLE},
        {"E_IO", LZH8_E_IO},
        {"E_INTERNAL", LZH8_E_INTERNAL},
        {"VERSION_MAJOR", LZH8_VERSION_MAJOR},
        {"VERSION_MINOR", LZH8_VERSION_MINOR},
        {"VERSION_PATCH", LZH8_VERSION_PATCH},
        {"VERSION_NUMBER", LZH8_VERSION_NUMBER},
    };
    size_t i;
    for (i = 0; i < sizeof constants / sizeof constants[0]; i++)
        if (PyModule_AddIntConstant(module, constants[i].name, constants[i].value) < 0) return -1;
    if (PyModule_AddStringConstant(module, "VERSION_STRING", LZH8_VERSION_STRING) < 0) return -1;
    /* The library's own version, which the build links. */
    return PyModule_AddStringConstant(module, "__version__", lzh8_version_string());
}

static int module_exec(PyObject *module) {
    module_state *state = state_of(module);
    /* Class defaults, for an Error raised by Python code. */
    PyObject *defaults = Py_BuildValue("{sOsO}", "code", Py_None, "message", Py_None);
    if (defaults == NULL) return -1;
    state->error = PyErr_NewExceptionWithDoc("lzh8.Error", error_doc, PyExc_Exception, defaults);
    Py_DECREF(defaults);
    if (state->error == NULL) return -1;
    Py_INCREF(state->error);
    if (PyModule_AddObject(module, "Error", state->error) < 0) {
        Py_DECREF(state->error);
        return -1;
    }
    return add_constants(module);
}

static int module_traverse(PyObject *module, visitproc visit, void *arg) {
    Py_VISIT(state_of(module)->error);
    return 0;
}

static int module_clear(PyObject *module) {
    Py_CLEAR(state_of(module)->error);
    return 0;
}

static void module_free(void *module) { module_clear((PyObject *)module); }

/* The C API keeps slot functions as void *: ISO C has no such conversion,
 * every system that Python runs on has it. */
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
static PyModuleDef_Slot slots[] = {
    {Py_mod_exec, (void *)module_exec},
    {0, NULL},
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

PyDoc_STRVAR(module_doc,
             "Compression and decompression of the LZH8 format, with liblzh8: the same\n"
             "bytes as the programs vorpack and vorpack_nonstrict write, and the same\n"
             "decoder as vorunpack. Data is any bytes-like object, read in place; the\n"
             "interpreter lock is released while the library works.");

static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "lzh8",
    module_doc,
    sizeof(module_state),
    methods,
    slots,
    module_traverse,
    module_clear,
    module_free,
};

PyMODINIT_FUNC PyInit_lzh8(void) { return PyModuleDef_Init(&module_def); }
