import { createRoot } from 'react-dom/client';
import '../../styles/index.css';
import { registerFonts } from '../../terminal/fonts';
import { SettingsPage } from '../SettingsPage';

// The page's fonts load from the start: the loading screen already draws with them.
void registerFonts();
createRoot(document.getElementById('root')!).render(<SettingsPage />);
