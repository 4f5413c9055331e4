/*
 * Compiles a vertex and a fragment shader and links them into one program, whose id stays 0 if any
 * step fails. Both sources are compiled before either result is checked, so errors in both are
 * logged in one run. The object owns the program and deletes it, which needs the OpenGL context to
 * be current.
 */
#include "platform/render/ShaderProgram.h"

#include <glm/gtc/type_ptr.hpp>

#include "platform/engine/Log.h"

namespace gh {

namespace {

GLuint Compile(const char* name, GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[2048] = {};
        // The log is cut to fit the zeroed buffer, so it always ends in a null character.
        glGetShaderInfoLog(shader, sizeof text - 1, nullptr, text);
        LogError(std::string("shader '") + name + "' does not compile: " + text);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

ShaderProgram::ShaderProgram(const char* name, const char* vertexSource, const char* fragmentSource) {
    GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexSource);
    GLuint fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
    if (vs && fs) {
        id_ = glCreateProgram();
        glAttachShader(id_, vs);
        glAttachShader(id_, fs);
        glLinkProgram(id_);
        GLint ok = 0;
        glGetProgramiv(id_, GL_LINK_STATUS, &ok);
        if (!ok) {
            char text[2048] = {};
            glGetProgramInfoLog(id_, sizeof text - 1, nullptr, text);
            LogError(std::string("shader '") + name + "' does not link: " + text);
            glDeleteProgram(id_);
            id_ = 0;
        }
    }
    // After linking, the shader objects are no longer needed: OpenGL keeps an attached one until
    // its program is deleted, and frees an unattached one at once.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
}

ShaderProgram::~ShaderProgram() {
    if (id_) glDeleteProgram(id_);
}

void ShaderProgram::Set(const char* name, const glm::mat4& m) const {
    glUniformMatrix4fv(Uniform(name), 1, GL_FALSE, glm::value_ptr(m));
}

}  // namespace gh
