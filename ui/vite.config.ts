import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// The three documents live in pages/; the production build is embedded into the
// executable and served at kelvra://app/, so everything is bundled (no CDN).
const pages = resolve(__dirname, 'pages');

export default defineConfig({
  root: pages,
  base: '/',
  publicDir: resolve(__dirname, 'public'),
  plugins: [react(), tailwindcss()],
  build: {
    outDir: process.env.KELVRA_UI_OUT ?? resolve(__dirname, 'dist'),
    emptyOutDir: true,
    chunkSizeWarningLimit: 8192,
    rollupOptions: {
      input: {
        main: resolve(pages, 'index.html'),
        settings: resolve(pages, 'settings/index.html'),
        pet: resolve(pages, 'pet/index.html'),
        notFound: resolve(pages, '404.html'),
      },
    },
  },
});
