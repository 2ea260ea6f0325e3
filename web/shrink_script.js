// Shrinks a module's script in place with terser (Debian's node-terser): emscripten writes it
// with its whitespace gone but its names whole, and mangled they weigh a quarter less. Only the
// names inside the module's function are shortened; what the page and the module share goes
// by properties (zelmoPage.show, Module.zelmoDataDirectory), which keep their names.
//
// usage: node shrink_script.js SCRIPT.js   (NODE_PATH naming the folder that holds terser)
const fs = require('fs');
const { minify } = require('terser');

const file = process.argv[2];
minify(fs.readFileSync(file, 'utf8'), { compress: true, mangle: true }).then(
  (result) => fs.writeFileSync(file, result.code),
  (error) => {
    console.error(`shrink_script.js: ${file}: ${error.message || error}`);
    process.exit(1);
  });
