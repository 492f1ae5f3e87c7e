#pragma once
// OpenGL 3.3 core entry points, resolved by the GL dispatch library for whichever context
// (EGL or SDL's) is current.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
